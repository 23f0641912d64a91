#pragma once

#include "LYRoomInfoFunction.h"

#include <QString>

// The room-figures worker: each startQuery asks the channel API for the
// room's channel id and then its figures, on this thread, and hands one
// room-figures record to the callback, on this thread (see
// Rara::LYRoomInfoFunction).
class HuomaoInfo : public Rara::LYRoomInfoFunction
{
public:
    explicit HuomaoInfo(Callback callback) : LYRoomInfoFunction(&HuomaoInfo::query, std::move(callback)) {}

    // The record of one room.
    static QString query(const QString &room);
};
