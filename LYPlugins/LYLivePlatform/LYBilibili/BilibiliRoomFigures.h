#pragma once

#include <QString>

// One room-figures query: the room's id from the live API host, followers
// and viewers and the weight from the live site host, the live state from
// the live API host. Blocking, no cookie; runs on a worker thread.
class BilibiliRoomFigures
{
public:
    // The room-figures record for a room address or number. A figure that
    // could not be read is empty; "isLive" is "0" only when the room says it
    // is "PREPARING".
    static QString query(const QString &room);
};
