#pragma once

#include <QString>

// One room-figures query: the room share on the web API host ("inke.webapi")
// gives the room's viewers and whether it plays. Blocking; runs on a worker
// thread.
class InkeRoomFigures
{
public:
    // The room-figures record: "attention" and "weight" "0", "online" the
    // viewers ("-1" when unknown), "isLive" "0" only when the room's status
    // says 0.
    static QString query(const QString &room);
    // The room share's query: what follows the room address's last "?" (all
    // of it when it has none); empty, and logged, for an empty address.
    static QString getRoomID(const QString &room);
};
