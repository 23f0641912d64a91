#pragma once

#include "LYChatServerAddress.h"

#include <QString>

// The look-ups that turn a room the streamer names into what the chat and
// the room figures need. Blocking; run on worker threads, without a cookie.
class BilibiliRoomLookup
{
public:
    // The room number of a room address or a bare number: the text after its
    // last "/" (all of it when it has none).
    static QString roomNumber(const QString &room);

    // The room's numeric id from the live API host's room answer
    // ("/AppRoom/index"); 0 when it names none.
    static qint64 roomId(const QString &roomNumber);
    // The id in such an answer: data.room_id, a whole number above 0 given
    // as number or text; 0 otherwise.
    static qint64 roomIdOf(const QString &reply);

    // The chat server the live site names for the room ("/api/player").
    static Rara::LYChatServerAddress chatServer(qint64 roomId);
    // The one in such an answer (tag text): <server> and <dm_port>, taken
    // only as a bare host and a port 1-65535.
    static Rara::LYChatServerAddress chatServerOf(const QString &reply);
};
