#pragma once

#include "LYLiveStartWorker.h"
#include "LYSessionLog.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace Rara {

// The live-start worker of a platform whose start is one blocking function
// of the cookie, the room name and the push type: each startLive runs it on
// this thread and hands its live-start record to the callback, on this
// thread. A start asked for while one runs waits in line, with its own
// values.
class LYLiveStartFunction : public LYLiveStartWorker
{
public:
    using Run = std::function<QString(const QString &cookie, const QString &roomName, const QString &rtmpType)>;

    LYLiveStartFunction(Run run, Callback callback)
        : LYLiveStartWorker(std::move(callback))
        , m_run(std::move(run))
    {
    }
    // Drops starts not yet begun and waits for a running one, whose record is
    // still delivered.
    ~LYLiveStartFunction() override { stopAndJoin(); }

    void startLive(QString cookie, QString roomName, QString rtmpType)
    {
        LY_SLOG << "live start asked for";
        startJob({cookie, roomName, rtmpType});
    }

protected:
    QString runJob(const QStringList &arguments) override
    {
        return m_run(arguments.value(0), arguments.value(1), arguments.value(2));
    }

private:
    const Run m_run;
};

} // namespace Rara
