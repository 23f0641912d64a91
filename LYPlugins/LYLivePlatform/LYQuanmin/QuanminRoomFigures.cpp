#include "QuanminRoomFigures.h"

#include "LYCurlSimple.h"
#include "LYDanMuRecord.h"
#include "LYPlatformAddress.h"
#include "LYSessionLog.h"
#include "QuanminWebAddress.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace {

// A figure: a whole number, or a text of digits; "-1" for anything else.
QString figure(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        return QStringLiteral("-1");
    }
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
    const QString text = value.toString().trimmed();
    return digits.match(text).hasMatch() ? text : QStringLiteral("-1");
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
        reply = QJsonDocument::fromJson(body.toUtf8()).object();
    }

    const QJsonValue playing = reply.value(QLatin1String("play_status"));
    const QString isLive = playing.isBool() && !playing.toBool() ? QStringLiteral("0") : QStringLiteral("1");
    const QString attention = figure(reply.value(QLatin1String("follow")));
    const QString online = figure(reply.value(QLatin1String("view")));
    const QString weight = figure(reply.value(QLatin1String("weight")));
    LY_SLOG << QStringLiteral("room figures: playing %1, follow %2, view %3, weight %4")
                   .arg(isLive, attention, online, weight);
    const QString record = LYDanMuRecord::writeRoomInfo(attention, online, weight, isLive);
    return record;
}
