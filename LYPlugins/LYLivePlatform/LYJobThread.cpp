#include "LYJobThread.h"

#include "LYThreadAbort.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QWaitCondition>

namespace Rara {

namespace {

// The job thread whose loop runs on this thread, if any.
thread_local LYJobThread *t_jobThread = nullptr;

} // namespace

struct LYJobThread::Question
{
    explicit Question(const QString &stopped) : whenStopped(stopped) {}

    // Once only: the owner's answer or the stop's, whichever comes first.
    void settle(const QString &text)
    {
        QMutexLocker lock(&mutex);
        if (answered)
            return;
        answered = true;
        answer = text;
        done.wakeAll();
    }
    bool isAnswered()
    {
        QMutexLocker lock(&mutex);
        return answered;
    }

    const QString whenStopped;
    QMutex mutex;
    QWaitCondition done;
    bool answered = false;
    QString answer;
};

LYJobThread::LYJobThread() : QThread(nullptr) {}

LYJobThread::~LYJobThread()
{
    stopAndJoin();
}

bool LYJobThread::post(Job job)
{
    QMutexLocker lock(&m_mutex);
    if (m_closing)
        return false;
    m_jobs.enqueue(std::move(job));
    if (m_active)
        return true; // the running loop takes it next
    m_active = true;
    lock.unlock();
    // The previous loop has found its queue empty and is only returning, so
    // this wait is short.
    wait();
    start();
    return true;
}

void LYJobThread::stopAndJoin()
{
    QList<std::shared_ptr<Question>> open;
    {
        QMutexLocker lock(&m_mutex);
        m_closing = true;
        m_jobs.clear();
        open = m_questions;
    }
    // A job waiting for the owner's answer would otherwise wait for a dialog
    // the owner is about to leave, or never gets to.
    for (const std::shared_ptr<Question> &question : open)
        question->settle(question->whenStopped);
    requestInterruption();
    wakePauses();
    wait();
}

bool LYJobThread::isJobStopAsked() const
{
    return isInterruptionRequested() || jobOutlived(m_jobMark.load());
}

bool LYJobThread::pause(int ms)
{
    if (LYJobThread *self = t_jobThread)
        return self->pauseUnless(ms, nullptr);
    QThread::msleep(ulong(qMax(0, ms)));
    return true;
}

bool LYJobThread::pauseUnless(int ms, const std::function<bool()> &endWhen)
{
    const auto ended = [this, &endWhen] { return isJobStopAsked() || (endWhen && endWhen()); };
    QDeadlineTimer deadline(qMax(0, ms));
    QMutexLocker lock(&m_pauseMutex);
    while (!ended() && !deadline.hasExpired())
        m_pauseWake.wait(&m_pauseMutex, deadline);
    return !ended();
}

void LYJobThread::wakePauses()
{
    // Taken so that a wake cannot slip between a pause's check and its wait.
    QMutexLocker lock(&m_pauseMutex);
    m_pauseWake.wakeAll();
}

QString LYJobThread::askOwner(std::function<QString()> ask, const QString &whenStopped)
{
    auto question = std::make_shared<Question>(whenStopped);
    {
        QMutexLocker lock(&m_mutex);
        if (m_closing)
            return whenStopped;
        m_questions.append(question);
    }
    // Queued to this object: dropped with it when it goes first. The call
    // holds the question, never the worker.
    QMetaObject::invokeMethod(
        this,
        [question, ask] {
            if (question->isAnswered())
                return;
            question->settle(ask());
        },
        Qt::QueuedConnection);

    QString answer;
    {
        QMutexLocker lock(&question->mutex);
        while (!question->answered)
            question->done.wait(&question->mutex);
        answer = question->answer;
    }
    QMutexLocker lock(&m_mutex);
    m_questions.removeOne(question);
    return answer;
}

int LYJobThread::pendingJobs() const
{
    QMutexLocker lock(&m_mutex);
    return m_jobs.size() + m_running;
}

void LYJobThread::run()
{
    // Every blocking request, look-up or connect of a job, wherever it made
    // its client, ends when the job is asked to stop.
    struct Watch
    {
        explicit Watch(LYJobThread *thread)
        {
            t_jobThread = thread;
            LYThreadAbort::set([thread] { return thread->isJobStopAsked(); });
        }
        ~Watch()
        {
            LYThreadAbort::set(nullptr);
            t_jobThread = nullptr;
        }
    } watch(this);
    for (;;) {
        Job job;
        {
            QMutexLocker lock(&m_mutex);
            if (m_jobs.isEmpty() || m_closing) {
                m_active = false;
                return;
            }
            job = m_jobs.dequeue();
            m_running = 1;
        }
        m_jobMark = jobMark();
        job();
        QMutexLocker lock(&m_mutex);
        m_running = 0;
    }
}

} // namespace Rara
