/*
 * Gathers what a live start needs in two page reads and puts it into one record. The settings
 * page, read with the cookie, gives the push key and the link to the room; the room page behind
 * that link gives the nickname and avatar. The push address comes from the settings alone. The
 * record stays in its initial state until everything required is at hand, so callers never get a
 * partly filled one.
 */
#include "HuomaoLiveStart.h"

#include "HuomaoPages.h"
#include "HuomaoWebAddress.h"
#include "LYCurlSimple.h"
#include "LYLiveDataRecord.h"
#include "LYSessionLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace HuomaoLiveStart {

namespace {

QString get(const QString &url, const QString &cookie, const char *what)
{
    LYCurlSimple curl;
    const QString reply = curl.GetSimple(url, cookie.toUtf8().toStdString(), nullptr);
    if (curl.lastError() != CURLE_OK)
        LY_SLOG << "live start:" << what << "failed:" << curl.lastErrorString();
    return curl.lastError() == CURLE_OK ? reply : QString();
}

// The room's address as the settings page links it, made absolute on the
// web host; empty unless it is an http(s) address.
QString roomAddressOf(const QString &settingsPage)
{
    const QString href = HuomaoPages::roomAddress(settingsPage);
    if (href.isEmpty())
        return QString();
    const QUrl room = QUrl(HuomaoWebAddress::webRoot()).resolved(QUrl(href));
    const QString scheme = room.scheme().toLower();
    if (!room.isValid() || room.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    return room.toString(QUrl::FullyEncoded);
}

} // namespace

QString run(const QString &cookie, const QString &roomName, const QString &rtmpType)
{
    QString record = LYLiveDataRecord::initial();
    const QString settingsUrl = HuomaoWebAddress::roomSettingsUrl();
    if (settingsUrl.isEmpty()) {
        LY_SLOG << "live start: no web host (services.ini huomao.web)";
        LY_SLOG << "get stream code Fail!";
        return record;
    }
    // A missing ingest host does not stop the run here, so the log still shows what the pages
    // gave; the check before the record is filled refuses it.
    const QString push = HuomaoWebAddress::pushAddress();
    if (push.isEmpty())
        LY_SLOG << "live start: no ingest host (services.ini huomao.ingest)";

    const QString settings = get(settingsUrl, cookie, "room settings");
    const QString roomUrl = roomAddressOf(settings);
    LY_SLOG << "live start: room address:" << roomUrl;
    // The room page is public: no cookie goes with it.
    const QJsonObject info = roomUrl.isEmpty() ? QJsonObject() : HuomaoPages::channelInfo(get(roomUrl, QString(), "room page"));
    LY_SLOG << "live start: room information" << (info.isEmpty() ? "not found" : "found");
    const QString uname = info.value(QStringLiteral("nickname")).toString();
    LY_SLOG << "live start: nickname:" << uname;
    // A missing "headimg" turns into an empty object and then an empty text, so no check is needed
    // in between.
    const QString iconUrl = info.value(QStringLiteral("headimg")).toObject().value(QStringLiteral("big")).toString();
    LY_SLOG << "live start: avatar:" << iconUrl;
    // The push key is a secret: its length only.
    const QString code = HuomaoPages::pushKey(settings);
    LY_SLOG << QStringLiteral("live start: push key of %1 characters").arg(code.size());

    // The avatar is not required: a successful record may have an empty iconUrl.
    if (code.isEmpty() || roomUrl.isEmpty() || uname.isEmpty() || push.isEmpty()) {
        LY_SLOG << "get stream code Fail!";
        return record;
    }
    LYLiveDataRecord::Success success;
    success.rtmp = push;
    success.code = code;
    success.roomUrl = roomUrl;
    success.iconUrl = iconUrl;
    success.uname = uname;
    success.cookie = cookie;
    // The title and category play no part in the lookup; they are only carried along in the record
    // as compact JSON.
    success.channelSetting = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"roomName", roomName}, {"rtmpType", rtmpType}}).toJson(QJsonDocument::Compact));
    LYLiveDataRecord::setSuccess(record, success);
    return record;
}

} // namespace HuomaoLiveStart
