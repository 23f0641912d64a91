#pragma once

#include "LYRoomInfoFunction.h"

#include <QString>

// The room-info worker of the Douyu plug-in: each query reads the room's
// figures from the open room API on this thread and hands one room-figures
// record to the callback, on this thread (see Rara::LYRoomInfoFunction).
class DouyuInfo : public Rara::LYRoomInfoFunction
{
public:
    explicit DouyuInfo(Callback callback) : LYRoomInfoFunction(&DouyuInfo::query, std::move(callback)) {}

    // The record of one room.
    static QString query(const QString &room);
};
