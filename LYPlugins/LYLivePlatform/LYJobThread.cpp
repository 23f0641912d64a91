#include "LYJobThread.h"

#include <QMutexLocker>
#include <QWaitCondition>

namespace Rara {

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
    wait();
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
        job();
        QMutexLocker lock(&m_mutex);
        m_running = 0;
    }
}

} // namespace Rara
