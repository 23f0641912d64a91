#pragma once

#include "ZhanqiLiveStart.h"

#include <QString>
#include <QThread>

#include <functional>

// The live-start worker: each startLive runs one live start on this thread
// and hands its one live-start record to the callback, on this thread.
class ZhanqiLive : public QThread
{
public:
    using ResultCallback = std::function<void(QString)>;

    explicit ZhanqiLive(ResultCallback callback, ZhanqiLiveStart::Timing timing = ZhanqiLiveStart::Timing());
    // Waits for a running job; its record is still delivered.
    ~ZhanqiLive() override;

    // Waits on the calling thread for a running job to end, then starts the
    // next with these arguments.
    void startLive(QString cookie, QString channelSettingJson);

protected:
    void run() override;
    void startLiveRun();

private:
    QString channelSettingJson;
    int liveMode = 0; // 0 idle, 2 a start job is pending or running
    QString cookie;
    ResultCallback resultCallback;
    ZhanqiLiveStart::Timing m_timing;
};
