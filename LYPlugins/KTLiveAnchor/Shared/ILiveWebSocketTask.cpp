/*
 * Runs a websocket on a worker thread and sends queued text frames at a fixed pace. Other threads
 * add frames under the mutex, while doWork() takes them from the front and hands them to the
 * socket. connectWebSocket() must come before doWork(), because it stores the address and sets the
 * running flag that the send loop tests. The loop occupies the thread, so pause() has to turn its
 * events by hand for the socket to receive anything.
 */
#include "ILiveWebSocketTask.h"

#include "LotteryServices.h"
#include "LYSWebSocket.h"
#include "LYSessionLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <QUrl>

#include <algorithm>

ILiveWebSocketTask::ILiveWebSocketTask(const ILiveWorkerOptions &options)
    : options(options)
{
}

ILiveWebSocketTask::~ILiveWebSocketTask()
{
    delete socket;
}

void ILiveWebSocketTask::connectWebSocket(const QString &address)
{
    {
        QMutexLocker locker(&lock);
        url = address;
    }
    running = true;
    if (options.program == LotteryProgram::Centre) {
        // The token rides in the query: it never reaches the log.
        LY_SLOG << QStringLiteral("ILiveWebSocketTask::connectWebSocket") << LotteryServices::loggable(QUrl(address));
    }
}

void ILiveWebSocketTask::enqueue(const QString &text)
{
    QMutexLocker locker(&lock);
    queue.push_back(text);
}

int ILiveWebSocketTask::queued()
{
    QMutexLocker locker(&lock);
    return int(queue.size());
}

// Removes the frame under the lock and leaves the send to the caller, so enqueue() on another
// thread never waits for the network.
bool ILiveWebSocketTask::takeFront(QString *text)
{
    QMutexLocker locker(&lock);
    if (queue.empty())
        return false;
    *text = std::move(queue.front());
    queue.pop_front();
    return true;
}

void ILiveWebSocketTask::putBack(const QString &text)
{
    QMutexLocker locker(&lock);
    queue.push_front(text);
}

bool ILiveWebSocketTask::takePing()
{
    QMutexLocker locker(&lock);
    // Matches the whole text, so a frame that merely contains "ping" stays queued.
    const auto it = std::find(queue.begin(), queue.end(), QStringLiteral("ping"));
    if (it == queue.end())
        return false;
    queue.erase(it);
    return true;
}

QString ILiveWebSocketTask::address()
{
    QMutexLocker locker(&lock);
    return url;
}

void ILiveWebSocketTask::doWork()
{
    delete socket;
    // Created here rather than in the constructor so that the socket belongs to the worker thread.
    socket = new LYSWebSocket();
    connect(socket, &LYSWebSocket::reConnecSucceedtSignal, this, &ILiveWebSocketTask::reConnecSucceedtSignal);
    connect(socket, &LYSWebSocket::ConnectSuccess, this, &ILiveWebSocketTask::ConnectSuccess);
    connect(socket, &LYSWebSocket::ConnectFailure, this, &ILiveWebSocketTask::ConnectFailure);
    const QString target = address();
    // No retry here: the next send reopens a failed connection.
    socket->connectWebSocket(target, [this](QString text) { emit recvBackSignals(text); }, options.connectTimeoutMs);
    if (options.program == LotteryProgram::Centre)
        LY_SLOG << QStringLiteral("ILiveWebSocketTask::doWork") << LotteryServices::loggable(QUrl(target));

    while (running) {
        QString text;
        while (running && takeFront(&text)) {
            const bool sent = socket->sendTextMsg(text);
            const bool ping = text == QLatin1String("ping");
            if (ping)
                emit pingSent();
            // A failed ping isn't put back; it goes on to the normal pause as if it had been sent.
            if (!sent && !ping) {
                // Back to the front, so later frames can't overtake it.
                putBack(text);
                // A ping behind it cannot leave either; its pong wait is what
                // tells the draw centre the service is gone.
                if (takePing())
                    emit pingSent();
                // Leaves the inner loop so that the outer pause separates two tries of the same
                // frame.
                break;
            }
            pause(options.pauseMs);
        }
        pause(options.pauseMs);
    }
}

// Waits at least ms while still serving the thread's events. With the defaults, an idle 1000 ms
// pause is about five rounds of 200 ms sleep. The time is checked only between rounds, so the last
// one may overrun, and a cleared running flag is noticed after the pause.
void ILiveWebSocketTask::pause(int ms)
{
    QElapsedTimer steady;
    steady.start();
    const auto now = [&] { return options.now ? options.now() : steady.elapsed(); };
    const qint64 start = now();
    while (now() - start < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, options.eventSliceMs);
        if (options.sleep)
            options.sleep(options.sleepMs);
        else
            QThread::msleep(static_cast<unsigned long>(options.sleepMs));
    }
}
