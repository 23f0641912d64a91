/*
 * Hands each queued room address to ZhanqiRoomFigures on the worker thread, and joins that thread
 * on destruction.
 */
#include "ZhanqiInfo.h"

#include "ZhanqiRoomFigures.h"

ZhanqiInfo::ZhanqiInfo(ResultCallback callback) : Rara::LYRoomInfoWorker(std::move(callback)) {}

ZhanqiInfo::~ZhanqiInfo()
{
    stopAndJoin();
}

void ZhanqiInfo::getRoomInfo(QString roomUrl)
{
    startQuery(roomUrl);
}

QString ZhanqiInfo::queryRoom(const QString &roomUrl)
{
    return ZhanqiRoomFigures::query(roomUrl);
}
