#pragma once

#include <QString>

// One room-figures query: the room's description on the web host gives
// followers, viewers, weight and live state. Blocking; runs on a worker thread.
class QuanminRoomFigures
{
public:
    // The room-figures record for a room address. A figure that could not be
    // read (failed request, missing or unreadable member) is "-1"; "isLive"
    // is "0" only when the room says it is not playing.
    static QString query(const QString &room);
};
