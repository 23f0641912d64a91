/*
 * Turns a room page address into one room-figures record. query() finds the room id, asks the API
 * host and passes whatever body it has to figures(), which picks the counts and the live state out
 * of the JSON. Failures on the way are logged and do not end the query early, so the callback
 * still gets a record.
 */
#include "ChushouInfo.h"

#include "ChushouWebAddress.h"
#include "LYCurlSimple.h"
#include "LYDanMuRecord.h"
#include "LYJsonText.h"
#include "LYSessionLog.h"

#include <QJsonObject>

namespace {

// A count given as a number (written as it is) or as a number's text; "-1"
// for anything else.
QString countOf(const QJsonObject &object, const char *key)
{
    LYJsonText::IntegerRule rule;
    rule.fraction = LYJsonText::IntegerRule::Fraction::Written;
    rule.beyond = LYJsonText::IntegerRule::Beyond::Written;
    return LYJsonText::integerText(object.value(QLatin1String(key)), rule);
}

} // namespace

ChushouInfo::ChushouInfo(Callback callback) : LYRoomInfoFunction(&ChushouInfo::query, std::move(callback))
{
    ChushouWebAddress::registerAddresses();
}

QString ChushouInfo::figures(const QByteArray &reply)
{
    // A reply that repeats a key is refused like an unreadable one.
    QJsonObject whole;
    LYJsonText::parseObject(reply.constData(), reply.size(), &whole);
    // A missing or wrongly typed level becomes an empty object, so the chain needs no checks: the
    // counts then come out as "-1" and the room as not live. A subscriberCount of 12 and an
    // onlineCount of "5" give "12" and "5".
    const QJsonObject room = whole.value(QLatin1String("data"))
                                 .toObject()
                                 .value(QLatin1String("room"))
                                 .toObject();
    const QJsonObject liveStatus = room.value(QLatin1String("liveStatus")).toObject();
    const bool live = room.value(QLatin1String("lastLiveTimeDesc")).toString() == QStringLiteral("正在直播");
    return LYDanMuRecord::writeRoomInfo(countOf(room, "subscriberCount"), countOf(liveStatus, "onlineCount"),
                                        QString(), live ? QStringLiteral("1") : QStringLiteral("0"));
}

QString ChushouInfo::query(const QString &roomUrl)
{
    QString roomId;
    if (roomUrl.isEmpty())
        LY_SLOG << "url is null!";
    else
        roomId = ChushouWebAddress::roomIdOf(roomUrl);
    QByteArray reply;
    const QString url = ChushouWebAddress::roomApiUrl(roomId);
    if (url.isEmpty()) {
        LY_SLOG << "room figures: no API host (services.ini chushou.api)";
    } else {
        LYCurlSimple curl;
        reply = curl.GetSimpleForBrowser(url, std::string(), nullptr);
        if (curl.lastError() != CURLE_OK)
            LY_SLOG << "room figures: request failed:" << curl.lastErrorString();
    }
    // Runs with an empty reply too, as when there was no address to ask.
    const QString record = figures(reply);
    LY_SLOG << record;
    return record;
}
