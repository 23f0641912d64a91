/*
 * Builds one record from two independent requests over the same curl object: three figures from
 * the mobile API's JSON and the live state from the room page. Neither depends on the other's
 * success, so a missing API host still ends in a record, with those three figures left empty.
 */
#include "PandaRoomFigures.h"

#include "LYCurlSimple.h"
#include "LYDanMuRecord.h"
#include "LYJsonText.h"
#include "LYPlatformAddress.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "PandaWebAddress.h"

#include <QJsonObject>

namespace {

QJsonObject member(const QJsonObject &object, const char *key)
{
    // A missing or non-object member gives an empty object, so nested calls can run through a
    // broken reply without checks.
    return object.value(QLatin1String(key)).toObject();
}

QString figure(const QJsonObject &object, const char *key)
{
    return LYJsonText::text(object.value(QLatin1String(key)), 15);
}

} // namespace

QString PandaRoomFigures::statusOfPage(const QString &page)
{
    // The pattern needs display_type directly after the status value, which ties the match to that
    // one pair of members.
    return LYResolveJson::instance()->regexFrom(page, QStringLiteral("\"status\":\"(.+?)\",\"display_type\""));
}

QString PandaRoomFigures::query(const QString &roomAddress)
{
    QString attention;
    QString online;
    QString weight;
    LYCurlSimple curl;

    const QString id = LYPlatformAddress::roomNumberOf(roomAddress);
    const QString url = PandaWebAddress::url(
        PandaWebAddress::mobileKey(), QStringLiteral("/ajax_get_liveroom_baseinfo"),
        PandaWebAddress::param(QStringLiteral("roomid"), id)
            + QStringLiteral("&slaveflag=1&type=json&__version=1.1.9.1424&__plat=android"));
    if (url.isEmpty()) {
        LY_SLOG << "room figures: no mobile API host (services.ini panda.mobile)";
    } else {
        const QString reply = curl.GetSimple(url, std::string(), nullptr);
        if (curl.lastError() != CURLE_OK)
            LY_SLOG << "room figures: request failed:" << curl.lastErrorString();
        const QJsonObject info = member(member(LYJsonText::readObject(reply), "data"), "info");
        attention = figure(member(info, "roominfo"), "fans");
        online = figure(member(info, "roominfo"), "person_num");
        weight = figure(member(info, "hostinfo"), "bamboos");
    }

    // The room's own page, as the host named it.
    const QString page = curl.GetSimple(roomAddress, std::string(), nullptr);
    if (curl.lastError() != CURLE_OK)
        LY_SLOG << "room figures: room page request failed:" << curl.lastErrorString();
    // Status 3 gives "0"; 2, or an empty status from a page without the pair, gives "1".
    const QString isLive = statusOfPage(page) == QLatin1String("3") ? QStringLiteral("0") : QStringLiteral("1");

    const QString record = LYDanMuRecord::writeRoomInfo(attention, online, weight, isLive);
    LY_SLOG << "room figures:" << record.simplified();
    return record;
}
