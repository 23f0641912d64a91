#pragma once

#include <QString>

// A room's figures read off its room page: followers, viewers (thousands
// separators removed) and whether it is live (a page that shows the previous
// start time is not), as a room-figures record; "weight" stays empty.
namespace HuyaRoomFigures {

QString fromPage(const QString &page);

} // namespace HuyaRoomFigures
