/*
 * Queues each start's cookie and room name as a two-item list, which runJob reads back by position
 * for InkeLiveStart::run.
 */
#include "InkeLive.h"

#include "InkeLiveStart.h"

InkeLive::InkeLive(std::function<void(QString)> callback) : Rara::LYLiveStartWorker(std::move(callback)) {}

InkeLive::~InkeLive()
{
    stopAndJoin();
}

void InkeLive::startLive(QString cookie, QString roomName, QString liveType)
{
    Q_UNUSED(liveType)
    startJob({cookie, roomName});
}

QString InkeLive::runJob(const QStringList &arguments)
{
    return InkeLiveStart::run(arguments.value(0), arguments.value(1));
}
