/*
 * Runs the room-figures query as the base worker's job and joins that worker before destruction
 * ends.
 */
#include "PandaInfo.h"

#include "PandaRoomFigures.h"

PandaInfo::PandaInfo(std::function<void(QString)> callback) : Rara::LYRoomInfoWorker(std::move(callback)) {}

PandaInfo::~PandaInfo()
{
    stopAndJoin();
}

QString PandaInfo::queryRoom(const QString &roomAddress)
{
    return PandaRoomFigures::query(roomAddress);
}
