#include "LYLiveStartWorker.h"

#include <QMutexLocker>

namespace Rara {

LYLiveStartWorker::LYLiveStartWorker(Callback callback) : QThread(nullptr), m_callback(std::move(callback)) {}

LYLiveStartWorker::~LYLiveStartWorker()
{
    stopAndJoin();
}

void LYLiveStartWorker::stopAndJoin()
{
    {
        QMutexLocker lock(&m_mutex);
        m_closing = true;
        m_jobs.clear();
    }
    requestInterruption();
    wait();
}

void LYLiveStartWorker::startJob(const QStringList &arguments)
{
    QMutexLocker lock(&m_mutex);
    if (m_closing)
        return;
    m_jobs.enqueue(arguments);
    if (m_active)
        return; // the running loop takes it next
    m_active = true;
    lock.unlock();
    // The previous loop has found its queue empty and is only returning.
    wait();
    start();
}

int LYLiveStartWorker::pendingJobs() const
{
    QMutexLocker lock(&m_mutex);
    return m_jobs.size() + m_running;
}

void LYLiveStartWorker::run()
{
    for (;;) {
        QStringList job;
        {
            QMutexLocker lock(&m_mutex);
            if (m_jobs.isEmpty() || m_closing) {
                m_active = false;
                return;
            }
            job = m_jobs.dequeue();
            m_running = 1;
        }
        const QString record = runJob(job);
        if (m_callback)
            m_callback(record);
        QMutexLocker lock(&m_mutex);
        m_running = 0;
    }
}

} // namespace Rara
