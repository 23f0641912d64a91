#pragma once

#include <QString>

// What the chat needs from a room page: the room-data object's top channel
// ("id") and sub channel ("sid"), which follow each other, then "channel".
namespace HuyaRoomPage {

struct Numbers
{
    QString id;
    QString sid;
};

// The two values as the page writes them; empty where absent.
Numbers numbers(const QString &page);

// A decimal integer from 1 to 2^63 - 1 without sign or blanks: the only
// room number the chat is started with (0 is a room that is not live).
bool isRoomNumber(const QString &text);

} // namespace HuyaRoomPage
