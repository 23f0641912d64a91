#include "PandaWebHost.h"

#include "LYCurlSimple.h"
#include "LYJsonText.h"
#include "LYSessionLog.h"
#include "PandaWebAddress.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <string>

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
    if (curl.lastError() != CURLE_OK)
        LY_SLOG << "user request failed:" << curl.lastErrorString();
    const QJsonObject data = QJsonDocument::fromJson(reply.toUtf8()).object().value(QStringLiteral("data")).toObject();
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
        if (answer)
            answer->clear();
        return false;
    }
    std::string response;
    char errorText[CURL_ERROR_SIZE] = {};
    const CURLcode result = curl.PostSimple(url.toStdString(), body.toUtf8().toStdString(), errorText, response,
                                            cookie.toUtf8().toStdString(), nullptr);
    if (result != CURLE_OK)
        LY_SLOG << path << QStringLiteral("request failed, code") << QString::number(int(result));
    if (answer)
        *answer = result == CURLE_OK ? QString::fromStdString(response) : QString::fromUtf8(errorText);
    return result == CURLE_OK;
}

} // namespace PandaWebHost
