/*
 * Queues live starts as argument lists that runJob unpacks in the same order: cookie, room name,
 * category.
 */
#include "BilibiliLive.h"

#include "BilibiliLiveStart.h"
#include "LYSessionLog.h"

BilibiliLive::BilibiliLive(ResultCallback callback) : Rara::LYLiveStartWorker(std::move(callback)) {}

BilibiliLive::~BilibiliLive()
{
    // Joined here because runJob is virtual and needs this class intact.
    stopAndJoin();
}

void BilibiliLive::startLive(QString cookie, QString roomName, QString rtmpType)
{
    LY_SLOG << QStringLiteral("live start asked, category %1").arg(rtmpType);
    startJob({cookie, roomName, rtmpType});
}

QString BilibiliLive::runJob(const QStringList &arguments)
{
    return BilibiliLiveStart::run(arguments.value(0), arguments.value(1), arguments.value(2));
}
