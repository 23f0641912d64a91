/*
 * A room's figures are gathered by blocking requests made one after another and packed into a
 * single record. The first request turns the given room into its numeric id, and the three that
 * follow depend on it. A failed request leaves its own figure at the starting value and does not
 * stop the later ones.
 */
#include "BilibiliRoomFigures.h"

#include "BilibiliRoomLookup.h"
#include "BilibiliWeb.h"
#include "LYDanMuRecord.h"
#include "LYJsonText.h"
#include "LYSessionLog.h"

#include <QJsonObject>

QString BilibiliRoomFigures::query(const QString &room)
{
    QString attention;
    QString online;
    QString weight;
    // Live is the starting assumption: no id, a failed request or another state text leaves it at
    // "1".
    QString isLive = QStringLiteral("1");

    const qint64 id = BilibiliRoomLookup::roomId(BilibiliRoomLookup::roomNumber(room));
    if (id == 0) {
        LY_SLOG << "room figures: the room has no id";
    } else {
        const QString roomId = QString::number(id);
        const std::string noCookie;
        // No check is needed between the nested calls: a failed transfer gives an empty reply,
        // which reads as an empty object.
        const QJsonObject figures = BilibiliWeb::data(BilibiliWeb::get(
            BilibiliWeb::liveUrl(QStringLiteral("/AppRoom/index"), QStringLiteral("platform=android&room_id=") + roomId),
            noCookie, "room figures"));
        attention = LYJsonText::text(figures.value(QLatin1String("attention")));
        online = LYJsonText::text(figures.value(QLatin1String("online")));

        const QJsonObject info = BilibiliWeb::data(BilibiliWeb::get(
            BilibiliWeb::liveUrl(QStringLiteral("/live/getInfo"), QStringLiteral("roomid=") + roomId), noCookie,
            "room weight"));
        weight = LYJsonText::text(info.value(QLatin1String("RCOST")));

        const QJsonObject main = BilibiliWeb::data(BilibiliWeb::get(
            BilibiliWeb::apiUrl(QStringLiteral("/room/v1/Room/getRoomInfoMain"), QStringLiteral("roomid=") + roomId),
            noCookie, "live state"));
        const QJsonValue state = main.value(QLatin1String("LIVE_STATUS"));
        // The comparison is exact, including case.
        if (state.isString() && state.toString() == QLatin1String("PREPARING"))
            isLive = QStringLiteral("0");
    }
    LY_SLOG << QStringLiteral("room figures: attention %1, online %2, weight %3, live %4")
                   .arg(attention, online, weight, isLive);
    return LYDanMuRecord::writeRoomInfo(attention, online, weight, isLive);
}
