/*
 * Makes blocking requests to the platform's web host with the caller's curl object and login
 * cookie. Both functions build their URL from the web-host setting first, and without one they log
 * the reason and return before any transfer. One reads the account's fields out of a JSON reply,
 * the other posts a form and hands back the answer.
 */
#include "PandaWebHost.h"

#include "LYCurlSimple.h"
#include "LYJsonText.h"
#include "LYSessionLog.h"
#include "LYWebRequest.h"
#include "PandaWebAddress.h"

#include <QJsonObject>

namespace PandaWebHost {

User user(LYCurlSimple &curl, const QString &cookie)
{
    User found;
    const QString url = PandaWebAddress::url(
        PandaWebAddress::webKey(), QStringLiteral("/ajax_get_myinfo"),
        QStringLiteral("option=bamboos,ishost,isbanned,exp,badge&roomid=&")
            + PandaWebAddress::param(QStringLiteral("_"), PandaWebAddress::millisecondStamp()));
    if (url.isEmpty()) {
        LY_SLOG << "user request: no web host (services.ini panda.web)";
        return found;
    }
    const QString reply = curl.GetSimple(url, cookie.toUtf8().toStdString(), nullptr);
    // A failed transfer is only logged. Whatever text came back is still parsed below, and a reply
    // without a "data" object gives an empty one to read from.
    if (curl.lastError() != CURLE_OK)
        LY_SLOG << "user request failed:" << curl.lastErrorString();
    const QJsonObject data = LYJsonText::readObject(reply).value(QStringLiteral("data")).toObject();
    const auto text = [&data](const char *key) { return LYJsonText::text(data.value(QLatin1String(key)), 15); };
    found.roomId = text("roomId");
    found.token = text("token");
    found.nickName = text("nickName");
    found.avatar = text("avatar");
    return found;
}

bool post(LYCurlSimple &curl, const QString &path, const QString &body, const QString &cookie, QString *answer)
{
    const QString url = PandaWebAddress::url(PandaWebAddress::webKey(), path);
    if (url.isEmpty()) {
        LY_SLOG << "no web host (services.ini panda.web) for" << path;
        // Cleared so that the caller does not take text left from an earlier call for this answer;
        // the pointer may be null.
        if (answer)
            answer->clear();
        return false;
    }
    return LYWebRequest::postForAnswer(curl, url, body, cookie, path, answer);
}

} // namespace PandaWebHost
