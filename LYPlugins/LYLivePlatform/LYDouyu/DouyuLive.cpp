#include "DouyuLive.h"

#include "DouyuLiveJob.h"
#include "LYSessionLog.h"
#include "LYSystem.h"

DouyuLive::DouyuLive(std::function<void(QString)> resultCallback)
    : resultCallback(std::move(resultCallback))
{
}

DouyuLive::~DouyuLive()
{
    wait();
}

void DouyuLive::startLive(QString cookie, QString channelSettingJson)
{
    Rara::LYSystem system;
    while (isRunning())
        system.mSleep(waitIntervalMs);
    this->cookie = cookie;
    this->channelSettingJson = channelSettingJson;
    liveMode = 2;
    start();
    LY_SLOG << QStringLiteral("start live: cookie length %1, channel setting length %2")
                   .arg(cookie.size())
                   .arg(channelSettingJson.size());
}

void DouyuLive::run()
{
    const int mode = liveMode;
    if (mode == 1 || mode == 2)
        startLiveRun();
    liveMode = 0;
}

void DouyuLive::startLiveRun()
{
    DouyuLiveJob job;
    const QString record = job.run(cookie, channelSettingJson);
    cookie = job.cookie();
    if (resultCallback)
        resultCallback(record);
}
