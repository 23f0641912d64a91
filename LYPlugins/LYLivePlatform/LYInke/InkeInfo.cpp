/*
 * Answers a room query with what InkeRoomFigures::query returns, and joins the worker thread
 * before destruction.
 */
#include "InkeInfo.h"

#include "InkeRoomFigures.h"

InkeInfo::InkeInfo(std::function<void(QString)> callback) : Rara::LYRoomInfoWorker(std::move(callback)) {}

InkeInfo::~InkeInfo()
{
    stopAndJoin();
}

QString InkeInfo::queryRoom(const QString &room)
{
    return InkeRoomFigures::query(room);
}
