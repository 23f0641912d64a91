/*
 * Finds a room's figures in two blocking requests: the room page yields the room id, and the id
 * forms the path of a JSON description on the web host. Each step runs only if the one before it
 * succeeded. A failure is logged and leaves the figures empty, and a record is written either way.
 */
#include "ZhanqiRoomFigures.h"

#include "LYCurlSimple.h"
#include "LYDanMuRecord.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "ZhanqiWebHost.h"

#include <QUrl>

QString ZhanqiRoomFigures::roomIdFromPage(const QString &page)
{
    // The lazy group ends at the first ,"ComLayer" after it, so the text "RoomId":123,"ComLayer"
    // holds the id 123.
    return LYResolveJson::instance()->regexFrom(page, QStringLiteral("\"RoomId\":(.+?),\"ComLayer\""));
}

QString ZhanqiRoomFigures::query(const QString &roomUrl)
{
    QString attention;
    QString online;
    QString weight;

    // Checked before any request: without a web host the description has no address, so fetching
    // the room page would be wasted.
    if (ZhanqiWebHost::origin().isEmpty()) {
        LY_SLOG << "room figures: no web host configured (services.ini zhanqi.web)";
        return LYDanMuRecord::writeRoomInfo(attention, online, weight, QStringLiteral("1"));
    }

    LYCurlSimple curl;
    // The room address keeps its scheme: an https page is not fetched over http.
    const QString page = curl.GetSimple(roomUrl, std::string(), nullptr);
    QString roomId;
    if (curl.lastError() != CURLE_OK)
        LY_SLOG << "room figures: room page request failed, code" << QString::number(int(curl.lastError()));
    else if ((roomId = roomIdFromPage(page)).isEmpty())
        LY_SLOG << "room figures: no room id in the room page";

    if (!roomId.isEmpty()) {
        // The id comes from the page: encoded, so it stays one path segment.
        const QString path = QStringLiteral("/api/static/live.roomid/")
            + QString::fromLatin1(QUrl::toPercentEncoding(roomId)) + QStringLiteral(".json");
        const QString description = curl.GetSimple(ZhanqiWebHost::url(path), std::string(), nullptr);
        // The same curl object served the page request, so its error must be read after this call
        // to speak for the description.
        if (curl.lastError() != CURLE_OK) {
            LY_SLOG << "room figures: room description request failed, code"
                    << QString::number(int(curl.lastError()));
        } else {
            const QJsonObject data = ZhanqiWebHost::data(description);
            attention = ZhanqiWebHost::text(data, QStringLiteral("follows"));
            online = ZhanqiWebHost::text(data, QStringLiteral("online"));
            // A missing "anchorAttr" or "hots" turns into an empty object, which leaves only the
            // weight empty.
            const QJsonObject hots = data.value(QStringLiteral("anchorAttr")).toObject()
                                         .value(QStringLiteral("hots")).toObject();
            weight = ZhanqiWebHost::text(hots, QStringLiteral("fight"));
        }
    }
    return LYDanMuRecord::writeRoomInfo(attention, online, weight, QStringLiteral("1"));
}
