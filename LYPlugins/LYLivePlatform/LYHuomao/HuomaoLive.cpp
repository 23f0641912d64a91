/*
 * Packs the three live-start texts into one argument list for a worker job and unpacks them in the
 * same order when the job runs.
 */
#include "HuomaoLive.h"

#include "HuomaoLiveStart.h"
#include "LYSessionLog.h"

HuomaoLive::HuomaoLive(std::function<void(QString)> callback) : Rara::LYLiveStartWorker(std::move(callback)) {}

HuomaoLive::~HuomaoLive()
{
    stopAndJoin();
}

void HuomaoLive::startLive(QString cookie, QString roomName, QString rtmpType)
{
    LY_SLOG << "live start asked for";
    startJob({cookie, roomName, rtmpType});
}

QString HuomaoLive::runJob(const QStringList &arguments)
{
    return HuomaoLiveStart::run(arguments.value(0), arguments.value(1), arguments.value(2));
}
