#include "LYJobThread.h"

#include <QMutexLocker>

namespace Rara {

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
    {
        QMutexLocker lock(&m_mutex);
        m_closing = true;
        m_jobs.clear();
    }
    requestInterruption();
    wait();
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
