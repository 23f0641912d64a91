#pragma once

#include <QMutex>
#include <QQueue>
#include <QList>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

namespace Rara {

// A thread that runs queued jobs one after another, in the order they were
// queued, each on this thread. Queuing never waits for a running job, so the
// owning (GUI) thread can hand blocking work to it (HTTP, connects) and go
// on. The thread runs while there is work and ends when the queue is empty;
// the next job starts it again.
//
// A stop ends the running job's wait at once: a blocking request it makes
// (LYCurlSimple, whoever made the client) ends with
// CURLE_ABORTED_BY_CALLBACK, a raw TCP connect (LYTcpSocket) fails, its name
// look-up included, and a pause() it takes ends early. So a
// stopAndJoin(), and with it the delete of a worker, takes a fraction of a
// second even when a server never answers.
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

    // From a job: has ask run on the thread that owns this object (the
    // host's, where dialogs live) and waits for its answer. A stop meanwhile
    // ends the wait at once with whenStopped, so an owner that deletes the
    // worker while ask still shows a dialog does not wait for the user; ask
    // must therefore reach nothing of the worker once it returns. Asked
    // after a stop, it answers whenStopped without running ask.
    QString askOwner(std::function<QString()> ask, const QString &whenStopped);

    // From a job of any job thread, or code it calls: sleeps ms, or less
    // when the job is asked to stop meanwhile; false when it was (the job
    // should then give up). Elsewhere it sleeps the whole time and is true.
    static bool pause(int ms);

    // Any thread: the running job has been asked to stop.
    bool isJobStopAsked() const;

protected:
    // A subclass's own reason to stop a job, besides stopAndJoin(): mark is
    // what jobMark() gave as the job began. Both are asked from any thread.
    virtual quint64 jobMark() const { return 0; }
    virtual bool jobOutlived(quint64 mark) const
    {
        Q_UNUSED(mark)
        return false;
    }
    // Makes a pause under way look at its reasons to end again; a subclass
    // calls it whenever jobOutlived may have changed.
    void wakePauses();
    // pause(), also ending when endWhen() holds (asked again at each wake).
    bool pauseUnless(int ms, const std::function<bool()> &endWhen);

private:
    struct Question;

    void run() final;

    mutable QMutex m_mutex; // guards everything below
    QList<std::shared_ptr<Question>> m_questions; // asked and not answered
    QQueue<Job> m_jobs;
    int m_running = 0;
    bool m_active = false; // the loop runs, or is about to
    bool m_closing = false;

    std::atomic<quint64> m_jobMark{0};
    QMutex m_pauseMutex;
    QWaitCondition m_pauseWake;
};

} // namespace Rara
