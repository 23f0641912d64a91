/*
 * Packs the cookie and channel setting into one argument list, which runJob reads back by
 * position.
 */
#include "DouyuLive.h"

#include "DouyuLiveJob.h"
#include "LYSessionLog.h"

DouyuLive::DouyuLive(std::function<void(QString)> resultCallback)
    : Rara::LYLiveStartWorker(std::move(resultCallback))
{
}

DouyuLive::~DouyuLive()
{
    // Joined here because runJob is overridden in this class and must not be called once this
    // destructor has finished.
    stopAndJoin();
}

void DouyuLive::startLive(QString cookie, QString channelSettingJson)
{
    startJob({cookie, channelSettingJson});
    LY_SLOG << QStringLiteral("start live: cookie length %1, channel setting length %2")
                   .arg(cookie.size())
                   .arg(channelSettingJson.size());
}

QString DouyuLive::runJob(const QStringList &arguments)
{
    return DouyuLiveJob().run(arguments.value(0), arguments.value(1));
}
