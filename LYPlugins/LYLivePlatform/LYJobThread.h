#pragma once

#include <QMutex>
#include <QQueue>
#include <QThread>

#include <functional>

namespace Rara {

// A thread that runs queued jobs one after another, in the order they were
// queued, each on this thread. Queuing never waits for a running job, so the
// owning (GUI) thread can hand blocking work to it (HTTP, connects) and go
// on. The thread runs while there is work and ends when the queue is empty;
// the next job starts it again.
//
// A subclass whose jobs use its own members calls stopAndJoin() first thing
// in its destructor: a job still running must not reach a half-gone object.
class LYJobThread : public QThread
{
public:
    using Job = std::function<void()>;

    LYJobThread();
    ~LYJobThread() override;

    // Queues the job; false (and dropped) once stopAndJoin() was called.
    bool post(Job job);
    // Drops the jobs not yet begun, refuses new ones, asks the running one to
    // give up (isInterruptionRequested()) and waits for it.
    void stopAndJoin();
    // Jobs queued and not yet finished, the running one included.
    int pendingJobs() const;

private:
    void run() final;

    mutable QMutex m_mutex; // guards everything below
    QQueue<Job> m_jobs;
    int m_running = 0;
    bool m_active = false; // the loop runs, or is about to
    bool m_closing = false;
};

} // namespace Rara
