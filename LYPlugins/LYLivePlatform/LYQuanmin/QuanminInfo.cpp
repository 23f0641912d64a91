/*
 * Hands each queried room to QuanminRoomFigures::query and joins the worker before destruction
 * completes.
 */
#include "QuanminInfo.h"

#include "QuanminRoomFigures.h"

QuanminInfo::QuanminInfo(ResultCallback callback) : Rara::LYRoomInfoWorker(std::move(callback)) {}

QuanminInfo::~QuanminInfo()
{
    stopAndJoin();
}

QString QuanminInfo::queryRoom(const QString &room)
{
    return QuanminRoomFigures::query(room);
}
