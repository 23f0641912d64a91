#pragma once

#include <QMutex>
#include <QQueue>
#include <QStringList>
#include <QThread>
#include <functional>

namespace Rara {

// A live-start worker: each start is one job on the worker's own thread that
// ends by handing one live-start record to the callback, on that thread.
// Jobs run one after another in the order they were asked for, each with its
// own arguments; a start asked for while a job runs waits in line instead of
// blocking its caller (the GUI thread, which a running job may need).
//
// A subclass calls stopAndJoin() first thing in its destructor: a job still
// running must not reach a subclass that is half gone.
class LYLiveStartWorker : public QThread
{
public:
    using Callback = std::function<void(QString)>;

    explicit LYLiveStartWorker(Callback callback);
    ~LYLiveStartWorker() override;

    void startJob(const QStringList &arguments);
    // Drops jobs not yet begun and waits for the running one, whose record
    // is still delivered; later starts are refused.
    void stopAndJoin();
    // Jobs asked for and not yet finished.
    int pendingJobs() const;

protected:
    // One job, on the worker's thread: the record to deliver.
    virtual QString runJob(const QStringList &arguments) = 0;

private:
    void run() override;

    Callback m_callback;
    mutable QMutex m_mutex;
    QQueue<QStringList> m_jobs;
    int m_running = 0;
    bool m_active = false;
    bool m_closing = false;
};

} // namespace Rara
