#pragma once

#include "LYJobThread.h"

#include <QStringList>
#include <functional>

namespace Rara {

// A live-start worker: each start is one job on the worker's own thread that
// ends by handing one live-start record to the callback, on that thread.
// Jobs run one after another in the order they were asked for, each with its
// own arguments; a start asked for while a job runs waits in line instead of
// blocking its caller (the GUI thread, which a running job may need).
//
// A subclass calls stopAndJoin() first thing in its destructor: a job still
// running must not reach a subclass that is half gone. The running job's
// record is still delivered; jobs not yet begun are dropped.
class LYLiveStartWorker : public LYJobThread
{
public:
    using Callback = std::function<void(QString)>;

    explicit LYLiveStartWorker(Callback callback);

    void startJob(const QStringList &arguments);

protected:
    // One job, on the worker's thread: the record to deliver.
    virtual QString runJob(const QStringList &arguments) = 0;

private:
    Callback m_callback;
};

} // namespace Rara
