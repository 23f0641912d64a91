#pragma once

#include <QString>

// One room-figures query: the mobile API host ("panda.mobile") gives the
// followers, viewers and bamboo total of the room the address names, the
// room's own page its live state. Blocking; runs on a worker thread.
class PandaRoomFigures
{
public:
    // The room-figures record. A figure that could not be read is empty;
    // "isLive" is "0" only when the page says the show is over ("status" "3").
    static QString query(const QString &roomAddress);
    // The room page's "status" value; empty when the page names none.
    static QString statusOfPage(const QString &page);
};
