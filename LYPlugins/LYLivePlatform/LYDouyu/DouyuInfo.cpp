#include "DouyuInfo.h"

#include "DouyuInfoJob.h"

DouyuInfo::DouyuInfo(std::function<void(QString)> callback)
    : Rara::LYRoomInfoWorker(std::move(callback))
{
}

DouyuInfo::~DouyuInfo()
{
    stopAndJoin();
}

QString DouyuInfo::queryRoom(const QString &room)
{
    return DouyuInfoJob().run(room);
}
