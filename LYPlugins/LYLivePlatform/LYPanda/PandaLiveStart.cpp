/*
 * Turns a cookie into a live-start record by two requests over one curl object: the user request
 * gives room and token, then the status request uses that token. The status answer alone decides
 * whether the record is filled, and push address and stream key are read from that same answer. A
 * record is written on every path, so a failed start gives six empty texts.
 */
#include "PandaLiveStart.h"

#include "LYCurlSimple.h"
#include "LYJsonText.h"
#include "LYLiveDataRecord.h"
#include "LYSessionLog.h"
#include "PandaWebHost.h"
#include "PandaWebAddress.h"

#include <QJsonObject>


namespace {

QString textOf(const QJsonObject &object, const char *key)
{
    return LYJsonText::text(object.value(QLatin1String(key)), 15);
}

QJsonObject dataOf(const QString &reply)
{
    // A reply without a data object gives an empty object instead of an error.
    return LYJsonText::readObject(reply).value(QStringLiteral("data")).toObject();
}

} // namespace

bool PandaLiveStart::isStarted(const QString &answer)
{
    // A whole JSON number: "0" as a text, or no "errno", is no start.
    const QJsonValue errorNumber = LYJsonText::readObject(answer).value(QStringLiteral("errno"));
    return errorNumber.isDouble() && errorNumber.toDouble() == 0.0;
}

QString PandaLiveStart::run(const QString &cookie)
{
    LYLiveDataRecord::Success found; // the six texts; empty unless the start succeeds

    if (PandaWebAddress::origin(PandaWebAddress::webKey()).isEmpty()) {
        LY_SLOG << "live start: no web host (services.ini panda.web)";
    } else {
        // The cookie goes to the web host's own addresses only.
        LYCurlSimple curl;
        const PandaWebHost::User me = PandaWebHost::user(curl, cookie);
        const QString &roomId = me.roomId;
        const QString &token = me.token;
        QString reply;
        // The post's return value is not used; isStarted judges the reply instead.
        PandaWebHost::post(curl, QStringLiteral("/live_status_set"),
                           PandaWebAddress::param(QStringLiteral("token"), token) + QStringLiteral("&status=2"), cookie,
                           &reply);
        // Token, push address and key are secrets: lengths only.
        LY_SLOG << QStringLiteral("live start: room %1, token of %2 characters, status answer of %3 characters")
                       .arg(roomId)
                       .arg(token.size())
                       .arg(reply.size());

        if (isStarted(reply)) {
            LY_SLOG << "FirstShow Success!";
            const QJsonObject data = dataOf(reply);
            found.rtmp = textOf(data, "rtmp");
            found.code = textOf(data, "room_key");
            // The fallback replaces the address only; the stream key still comes from the answer,
            // even if empty.
            if (found.rtmp.isEmpty()) {
                found.rtmp = PandaWebAddress::defaultPushBase();
                if (found.rtmp.isEmpty())
                    LY_SLOG << "live start: no push address given and no ingest host (services.ini panda.ingest)";
            }
            found.roomUrl = PandaWebAddress::roomUrl(roomId);
            found.iconUrl = me.avatar;
            found.uname = me.nickName;
            found.cookie = cookie;
        }
    }

    QString record;
    LYLiveDataRecord::setTexts(record, found);
    return record;
}
