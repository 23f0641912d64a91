/*
 * Fetches a room's JSON description with one blocking GET and reduces it to a room-figures record.
 * Each path through the query ends in a record: without a web host the reply stays an empty
 * object, and the same reading code then yields "-1" for the three figures. Nothing is kept
 * between calls.
 */
#include "QuanminRoomFigures.h"

#include "LYCurlSimple.h"
#include "LYDanMuRecord.h"
#include "LYJsonText.h"
#include "LYPlatformAddress.h"
#include "LYSessionLog.h"
#include "QuanminWebAddress.h"

#include <QJsonObject>
#include <QUrl>


namespace {

// A figure: a whole number, or a text of digits kept as sent; "-1" for
// anything else.
QString figure(const QJsonValue &value)
{
    LYJsonText::IntegerRule rule;
    rule.fraction = LYJsonText::IntegerRule::Fraction::Refused;
    rule.text = LYJsonText::IntegerRule::Text::KeptDigits;
    return LYJsonText::integerText(value, rule);
}

} // namespace

QString QuanminRoomFigures::query(const QString &room)
{
    const QString id = LYPlatformAddress::roomNumberOf(room);
    const QString origin = QuanminWebAddress::webOrigin();
    QJsonObject reply;
    if (origin.isEmpty()) {
        LY_SLOG << "room figures: no web host (services.ini quanmin.web)";
    } else {
        // An empty id keeps its place, as the platform's address scheme has it.
        const QString url = origin + QStringLiteral("/json/rooms/") + QString::fromLatin1(QUrl::toPercentEncoding(id))
                            + QStringLiteral("/noinfo4.json");
        LYCurlSimple curl;
        const QString body = curl.GetSimple(url, std::string(), nullptr);
        if (curl.lastError() != CURLE_OK)
            LY_SLOG << "room figures: request failed:" << curl.lastErrorString();
        // A failed request is only logged above; the body is parsed all the same, and figures it
        // lacks become "-1".
        reply = LYJsonText::readObject(body);
    }

    const QJsonValue playing = reply.value(QLatin1String("play_status"));
    // Only a JSON false gives "0". A missing member, null or the number 0 counts as playing, so
    // without a web host the record says "1".
    const QString isLive = playing.isBool() && !playing.toBool() ? QStringLiteral("0") : QStringLiteral("1");
    const QString attention = figure(reply.value(QLatin1String("follow")));
    const QString online = figure(reply.value(QLatin1String("view")));
    const QString weight = figure(reply.value(QLatin1String("weight")));
    LY_SLOG << QStringLiteral("room figures: playing %1, follow %2, view %3, weight %4")
                   .arg(isLive, attention, online, weight);
    // All four are strings, so a swapped pair would still compile; the order differs from the log
    // line's, which starts with the live state.
    const QString record = LYDanMuRecord::writeRoomInfo(attention, online, weight, isLive);
    return record;
}
