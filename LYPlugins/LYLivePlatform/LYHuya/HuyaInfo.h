#pragma once

#include "LYRoomInfoFunction.h"

#include <QString>

// The room-figures worker: each startQuery fetches the room page on this
// thread and hands one room-figures record to the callback, on this thread
// (see Rara::LYRoomInfoFunction).
class HuyaInfo : public Rara::LYRoomInfoFunction
{
public:
    explicit HuyaInfo(Callback callback) : LYRoomInfoFunction(&HuyaInfo::query, std::move(callback)) {}

    // The record of one room; an address without a scheme takes the one of
    // the web-host setting.
    static QString query(const QString &roomAddress);
};
