#pragma once

#include "LYRoomInfoFunction.h"

#include <QString>

#include <functional>

// The room-figures worker: each startQuery runs one query on this thread and
// hands one room-figures record to the callback, on this thread.
//
// The room page (the address as given, no cookie) names the room id; the
// room API host ("longzhu.roomapi") gives the figures,
//   GET /room/RoomAppStatusV2?roomid=<id>&version=3.6.2&device=4
//       attention BaseRoomInfo.SubscribeCount, online OnlineCount,
//       weight FlowerCount
//   GET /room/roomstatus?roomid=<id>
//       isLive "1" when "Broadcast" is an object with members
// A figure the replies lack is "-1".
class LongzhuInfo : public Rara::LYRoomInfoFunction
{
public:
    explicit LongzhuInfo(Callback callback) : LYRoomInfoFunction(&LongzhuInfo::query, std::move(callback)) {}

    // Blocking: the room id the page at url names; empty when it names none.
    static QString getRoomID(const QString &url);
    // Blocking: the record of the room at roomAddress.
    static QString query(const QString &roomAddress);
};
