/*
 * Carries cookie, room name and type to HuyaLiveStart::run as a list read by position, so
 * startLive and runJob must keep one order.
 */
#include "HuyaLive.h"

#include "HuyaLiveStart.h"

HuyaLive::HuyaLive(std::function<void(QString)> callback) : Rara::LYLiveStartWorker(std::move(callback)) {}

HuyaLive::~HuyaLive()
{
    stopAndJoin();
}

void HuyaLive::startLive(QString cookie, QString roomName, QString rtmpType)
{
    startJob({cookie, roomName, rtmpType});
}

QString HuyaLive::runJob(const QStringList &arguments)
{
    return HuyaLiveStart::run(arguments.value(0), arguments.value(1), arguments.value(2));
}
