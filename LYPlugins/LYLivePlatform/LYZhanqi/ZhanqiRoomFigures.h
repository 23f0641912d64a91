#pragma once

#include <QString>

// One room-figures query against the platform: the room page names the room
// id, the room description on the web host gives the figures. Blocking; runs
// on a worker thread.
class ZhanqiRoomFigures
{
public:
    // The room-figures record for the room page at roomUrl. A figure that
    // could not be read (failed request, missing field) is empty; "isLive" is
    // always "1", the platform's live state is not read.
    static QString query(const QString &roomUrl);

    // The room id in a room page; empty when the page names none.
    static QString roomIdFromPage(const QString &page);
};
