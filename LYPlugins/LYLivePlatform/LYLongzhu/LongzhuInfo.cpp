/*
 * Turns a room address into one room-figures record through blocking requests made one after
 * another: the room page gives the id, and the id goes into two room API calls, one for the counts
 * and one for the live state. A failed request is logged but ends nothing; its figures are read
 * from whatever reply came back, and query still finishes by writing a record.
 */
#include "LongzhuInfo.h"

#include "LYCurlSimple.h"
#include "LYDanMuRecord.h"
#include "LYJsonText.h"
#include "LYSessionLog.h"
#include "LongzhuPollReply.h"
#include "LongzhuWebAddress.h"

#include <QJsonObject>

#include <string>

namespace {

// A reply naming a key twice is refused like a chat message: the room is
// asked again and again.
QJsonObject objectOf(const QString &reply)
{
    const QByteArray bytes = reply.toUtf8();
    QJsonObject object;
    LYJsonText::parseObject(bytes.constData(), bytes.size(), &object);
    return object;
}

QString figure(const QJsonObject &object, const char *key)
{
    return LYJsonText::integerText(object.value(QLatin1String(key)), LongzhuPollReply::integerRule());
}

// Hands the reply on even after a transport error, so callers can't tell a failed request from a
// reply without the wanted keys.
QString get(LYCurlSimple &curl, const QString &url, const char *what)
{
    const QString reply = curl.GetSimple(url, std::string(), nullptr);
    if (curl.lastError() != CURLE_OK)
        LY_SLOG << "room figures:" << what << "request failed:" << curl.lastErrorString();
    return reply;
}

} // namespace

QString LongzhuInfo::getRoomID(const QString &url)
{
    LYCurlSimple curl;
    const QString id = LongzhuWebAddress::roomIdOf(get(curl, url, "room page"));
    LY_SLOG << "room id" << id;
    return id;
}

QString LongzhuInfo::query(const QString &roomAddress)
{
    // These defaults reach the record only without a room API host. Otherwise the three counts are
    // overwritten by what figure gives, while isLive can only change from "0" to "1".
    QString attention = QStringLiteral("-1");
    QString online = QStringLiteral("-1");
    QString weight = QStringLiteral("-1");
    QString isLive = QStringLiteral("0");

    const QString id = LongzhuWebAddress::encode(getRoomID(roomAddress));
    const QString statusUrl = LongzhuWebAddress::url(
        LongzhuWebAddress::roomApiKey(),
        QStringLiteral("/room/RoomAppStatusV2?roomid=") + id + QStringLiteral("&version=3.6.2&device=4"));
    if (statusUrl.isEmpty()) {
        LY_SLOG << "room figures: no room API host (services.ini longzhu.roomapi)";
    } else {
        LYCurlSimple curl;
        const QJsonObject status = objectOf(get(curl, statusUrl, "room status"));
        attention = figure(status.value(QLatin1String("BaseRoomInfo")).toObject(), "SubscribeCount");
        online = figure(status, "OnlineCount");
        weight = figure(status, "FlowerCount");
        const QJsonObject live = objectOf(get(
            curl, LongzhuWebAddress::url(LongzhuWebAddress::roomApiKey(), QStringLiteral("/room/roomstatus?roomid=") + id),
            "live state"));
        const QJsonValue broadcast = live.value(QLatin1String("Broadcast"));
        // A missing or null "Broadcast" and an empty {} all leave isLive at "0";
        // {"Broadcast":{"a":1}} makes it "1".
        if (broadcast.isObject() && !broadcast.toObject().isEmpty())
            isLive = QStringLiteral("1");
    }
    LY_SLOG << "room figures:" << attention << online << weight;
    const QString record = LYDanMuRecord::writeRoomInfo(attention, online, weight, isLive);
    LY_SLOG << record.simplified();
    return record;
}
