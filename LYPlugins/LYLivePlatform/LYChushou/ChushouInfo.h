#pragma once

#include "LYRoomInfoFunction.h"

#include <QByteArray>
#include <QString>

// The room-figures worker: each query reads the room's figures from the API
// host ("chushou.api", /api/room/get.htm) on this thread and hands one
// room-figures record to the callback. A query always ends in a record:
// "-1" figures and "isLive" "0" when the request fails.
class ChushouInfo : public Rara::LYRoomInfoFunction
{
public:
    explicit ChushouInfo(Callback callback);

    // The record of the room at roomUrl.
    static QString query(const QString &roomUrl);

    // The record of an API reply: "attention" the room's subscriberCount,
    // "online" its liveStatus.onlineCount (numbers or texts; "-1" when
    // missing), "weight" empty, "isLive" "1" only while lastLiveTimeDesc says
    // "正在直播".
    static QString figures(const QByteArray &reply);
};
