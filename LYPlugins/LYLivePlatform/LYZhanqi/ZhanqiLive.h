#pragma once

#include "LYLiveStartWorker.h"
#include "ZhanqiLiveStart.h"

#include <QString>
#include <QStringList>

#include <functional>

// The live-start worker: each startLive runs one live start on this thread
// and hands its one live-start record to the callback, on this thread.
class ZhanqiLive : public Rara::LYLiveStartWorker
{
public:
    using ResultCallback = std::function<void(QString)>;

    explicit ZhanqiLive(ResultCallback callback, ZhanqiLiveStart::Timing timing = ZhanqiLiveStart::Timing());
    // Drops starts not yet begun and waits for a running one, whose record is
    // still delivered.
    ~ZhanqiLive() override;

    // A start asked for while one runs follows it, with its own arguments.
    void startLive(QString cookie, QString channelSettingJson);

protected:
    QString runJob(const QStringList &arguments) override;

private:
    const ZhanqiLiveStart::Timing m_timing;
};
