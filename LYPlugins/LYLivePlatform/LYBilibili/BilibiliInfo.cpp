/*
 * Passes each room query on to BilibiliRoomFigures, and stops the worker before destruction.
 */
#include "BilibiliInfo.h"

#include "BilibiliRoomFigures.h"

BilibiliInfo::BilibiliInfo(ResultCallback callback) : Rara::LYRoomInfoWorker(std::move(callback)) {}

BilibiliInfo::~BilibiliInfo()
{
    stopAndJoin();
}

QString BilibiliInfo::queryRoom(const QString &room)
{
    return BilibiliRoomFigures::query(room);
}
