/*
 * The look-ups run in order: room text to room number, number to id, id to chat server. The two
 * network steps are each split into a fetch and a parser that takes the reply text, so parsing can
 * be exercised without a connection.
 */
#include "BilibiliRoomLookup.h"

#include "BilibiliWeb.h"
#include "LYJsonText.h"
#include "LYResolveJson.h"

#include <QJsonObject>

QString BilibiliRoomLookup::roomNumber(const QString &room)
{
    // With no "/", lastIndexOf gives -1 and the start becomes 0, which keeps the whole text. In
    // "host/123" the slash is at 4, so the text from 5 on, "123", is returned.
    return room.mid(room.lastIndexOf(QLatin1Char('/')) + 1);
}

qint64 BilibiliRoomLookup::roomId(const QString &roomNumber)
{
    const QString reply = BilibiliWeb::get(
        BilibiliWeb::apiUrl(QStringLiteral("/AppRoom/index"),
                            QStringLiteral("device=phone&platform=ios&scale=3&build=10000&room_id=")
                                + BilibiliWeb::encoded(roomNumber)),
        std::string(), "room look-up");
    return roomIdOf(reply);
}

qint64 BilibiliRoomLookup::roomIdOf(const QString &reply)
{
    const qint64 id = LYJsonText::integer(BilibiliWeb::data(reply).value(QLatin1String("room_id")));
    // Negative values become 0 too, so callers have a single value to test for "no id".
    return id > 0 ? id : 0;
}

Rara::LYChatServerAddress BilibiliRoomLookup::chatServer(qint64 roomId)
{
    const QString reply = BilibiliWeb::get(
        BilibiliWeb::liveUrl(QStringLiteral("/api/player"), QStringLiteral("id=cid:") + QString::number(roomId)),
        std::string(), "chat server look-up");
    return chatServerOf(reply);
}

Rara::LYChatServerAddress BilibiliRoomLookup::chatServerOf(const QString &reply)
{
    const LYResolveJson *json = LYResolveJson::instance();
    // The lazy group ends at the first closing tag and needs at least one character.
    const QString server = json->regexFrom(reply, QStringLiteral("<server>(.+?)</server>"));
    const QString port = json->regexFrom(reply, QStringLiteral("<dm_port>(.+?)</dm_port>"));
    if (server.isEmpty() || port.isEmpty())
        return Rara::LYChatServerAddress::refused(QStringLiteral("the player answer names no chat server"));
    return Rara::LYChatServerAddress::from(QJsonValue(server), QJsonValue(port));
}
