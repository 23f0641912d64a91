#include "ZhanqiLive.h"

ZhanqiLive::ZhanqiLive(ResultCallback callback, ZhanqiLiveStart::Timing timing)
    : QThread(nullptr), resultCallback(std::move(callback)), m_timing(timing)
{
}

ZhanqiLive::~ZhanqiLive()
{
    wait();
}

void ZhanqiLive::startLive(QString cookieText, QString channelSetting)
{
    // The job is bounded by the HTTP time-outs and the user-info pauses.
    wait();
    cookie = cookieText;
    channelSettingJson = channelSetting;
    liveMode = 2;
    start();
}

void ZhanqiLive::run()
{
    if (liveMode == 2)
        startLiveRun();
    liveMode = 0;
}

void ZhanqiLive::startLiveRun()
{
    const QString record = ZhanqiLiveStart(m_timing).run(cookie, channelSettingJson);
    if (resultCallback)
        resultCallback(record);
}
