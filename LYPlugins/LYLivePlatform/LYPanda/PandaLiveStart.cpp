#include "PandaLiveStart.h"

#include "LYCurlSimple.h"
#include "LYJsonText.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "PandaWebHost.h"
#include "PandaWebAddress.h"

#include <QJsonDocument>
#include <QJsonObject>


namespace {

QString textOf(const QJsonObject &object, const char *key)
{
    return LYJsonText::text(object.value(QLatin1String(key)), 15);
}

QJsonObject dataOf(const QString &reply)
{
    return QJsonDocument::fromJson(reply.toUtf8()).object().value(QStringLiteral("data")).toObject();
}

} // namespace

bool PandaLiveStart::isStarted(const QString &answer)
{
    // A whole JSON number: "0" as a text, or no "errno", is no start.
    const QJsonValue errorNumber =
        QJsonDocument::fromJson(answer.toUtf8()).object().value(QStringLiteral("errno"));
    return errorNumber.isDouble() && errorNumber.toDouble() == 0.0;
}

QString PandaLiveStart::run(const QString &cookie)
{
    QString rtmp;
    QString code;
    QString roomUrl;
    QString iconUrl;
    QString uname;
    QString cookieValue;

    if (PandaWebAddress::origin(PandaWebAddress::webKey()).isEmpty()) {
        LY_SLOG << "live start: no web host (services.ini panda.web)";
    } else {
        // The cookie goes to the web host's own addresses only.
        LYCurlSimple curl;
        const PandaWebHost::User me = PandaWebHost::user(curl, cookie);
        const QString &roomId = me.roomId;
        const QString &token = me.token;
        QString reply;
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
            rtmp = textOf(data, "rtmp");
            code = textOf(data, "room_key");
            if (rtmp.isEmpty()) {
                rtmp = PandaWebAddress::defaultPushBase();
                if (rtmp.isEmpty())
                    LY_SLOG << "live start: no push address given and no ingest host (services.ini panda.ingest)";
            }
            roomUrl = PandaWebAddress::roomUrl(roomId);
            iconUrl = me.avatar;
            uname = me.nickName;
            cookieValue = cookie;
        }
    }

    LYResolveJson *json = LYResolveJson::instance();
    QString record;
    json->setString(record, QStringLiteral("rtmp"), rtmp);
    json->setString(record, QStringLiteral("code"), code);
    json->setString(record, QStringLiteral("roomUrl"), roomUrl);
    json->setString(record, QStringLiteral("iconUrl"), iconUrl);
    json->setString(record, QStringLiteral("uname"), uname);
    json->setString(record, QStringLiteral("cookie"), cookieValue);
    return record;
}
