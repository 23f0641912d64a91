#include "ILiveEvent.h"

#include "ILiveWebSocketTask.h"
#include "LotteryRuntime.h"

#include <QThread>
#include <QTimer>

ILiveEvent::ILiveEvent(const ILiveWorkerOptions &options, QObject *parent)
    : QObject(parent),
      options(options),
      thread(new QThread(this)),
      task(new ILiveWebSocketTask(options)),
      pingTimer(new QTimer())
{
    task->moveToThread(thread);
    // Queued across the threads: these are emitted on the owner's thread.
    connect(task, &ILiveWebSocketTask::recvBackSignals, this, &ILiveEvent::recvBackSignals);
    connect(task, &ILiveWebSocketTask::reConnecSucceedtSignal, this, &ILiveEvent::reConnecSucceedtSignal);
    connect(task, &ILiveWebSocketTask::ConnectSuccess, this, &ILiveEvent::ConnectSuccess);
    connect(task, &ILiveWebSocketTask::ConnectFailure, this, &ILiveEvent::ConnectFailure);
    // The centre's pong wait starts when the ping leaves, not when it is
    // queued: a backlog in the paced queue must not count against the service.
    if (options.program == LotteryProgram::Centre)
        connect(task, &ILiveWebSocketTask::pingSent, this, &ILiveEvent::pingSignal);
    connect(thread, &QThread::started, task, &ILiveWebSocketTask::doWork);
    // On the worker thread as it ends: the task and its socket live there.
    connect(thread, &QThread::finished, this, [this] {
        delete task;
        task = nullptr;
    }, Qt::DirectConnection);
    connect(pingTimer, &QTimer::timeout, this, &ILiveEvent::onPingTimer);
    pingTimer->start(options.pingIntervalMs);
}

ILiveEvent::~ILiveEvent()
{
    pingTimer->stop();
    delete pingTimer;
    task->stop();
    if (thread->isRunning()) {
        thread->quit();
        thread->wait();
    } else {
        delete task;
    }
}

ILiveEvent *ILiveEvent::instance(LotteryProgram program)
{
    static ILiveEvent event([program] {
        ILiveWorkerOptions o;
        o.program = program;
        LotteryRuntime::applyHostTimings({{"pingIntervalMs", &o.pingIntervalMs},
                                          {"pauseMs", &o.pauseMs},
                                          {"eventSliceMs", &o.eventSliceMs},
                                          {"sleepMs", &o.sleepMs}});
        return o;
    }());
    return &event;
}

void ILiveEvent::connectWebSocket(const QString &url)
{
    if (thread->isRunning() || thread->isFinished())
        return;
    task->connectWebSocket(url);
    thread->start(QThread::InheritPriority);
}

void ILiveEvent::stopWebSocket()
{
    if (pingTimer->isActive())
        pingTimer->stop();
    task->stop();
}

void ILiveEvent::sendMsg(const QString &text)
{
    task->enqueue(text);
}

int ILiveEvent::queued() const
{
    return task->queued();
}

void ILiveEvent::onPingTimer()
{
    task->enqueue(QStringLiteral("ping"));
}
