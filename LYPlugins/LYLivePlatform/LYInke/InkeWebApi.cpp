/*
 * Builds and sends the plug-in's shared web requests and prepares the values they carry. Both
 * request functions first resolve their host through the address table and give up, with a log
 * line, when it has none. The share request makes its own client and unwraps the JSON, while the
 * open API one uses the caller's client and hands back the raw answer.
 */
#include "InkeWebApi.h"

#include "InkeWebAddress.h"
#include "LYConfig.h"
#include "LYCurlSimple.h"
#include "LYJsonText.h"
#include "LYSessionLog.h"
#include "LYWebRequest.h"
#include "platform/LYAppDataFolder.h"

#include <QUrl>
#include <QUrlQuery>

#include <string>

namespace InkeWebApi {

QJsonObject liveShare(const QString &roomQuery, const char *what)
{
    // The query comes from the room address the host gave: normalised, it
    // cannot add a fragment or break out of the query.
    const QString query = QUrlQuery(roomQuery).toString(QUrl::FullyEncoded);
    const QString url = InkeWebAddress::url(InkeWebAddress::webApiKey(), QStringLiteral("/web/live_share_pc"), query);
    if (url.isEmpty()) {
        LY_SLOG << QStringLiteral("%1: services.ini %2 is empty or not an http(s) address")
                       .arg(QLatin1String(what), InkeWebAddress::webApiKey());
        return QJsonObject();
    }
    LYCurlSimple curl;
    const QString reply = curl.GetSimple(url, std::string(), nullptr);
    // A failed transfer is only logged: the flow goes on to the parsing below, where missing data
    // ends as an empty object.
    if (curl.lastError() != CURLE_OK)
        LY_SLOG << QString::fromLatin1(what) + QStringLiteral(": room share request failed:") << curl.lastErrorString();
    // The reply carries the chat server's access values: its length only.
    LY_SLOG << QStringLiteral("%1: room share reply of %2 characters").arg(QLatin1String(what)).arg(reply.size());
    return LYJsonText::readObject(reply).value(QStringLiteral("data")).toObject();
}

bool postOpenApi(LYCurlSimple &curl, const QString &path, const QString &body, const QString &cookie,
                 QString *answer)
{
    const QString url = InkeWebAddress::url(InkeWebAddress::openApiKey(), path);
    if (url.isEmpty()) {
        LY_SLOG << QStringLiteral("%1: services.ini %2 is empty or not an http(s) address")
                       .arg(path, InkeWebAddress::openApiKey());
        // Clears what an earlier call may have left, so the caller cannot take it for this answer.
        // A null answer is allowed here.
        if (answer)
            answer->clear();
        return false;
    }
    return LYWebRequest::postForAnswer(curl, url, body, cookie, path, answer);
}

QString pullStreamBody(const QString &orientation, const QString &name)
{
    // id and gps_position go out with empty values. Landscape and the name a&b give
    // id=&screen_orientation=landscape&name=a%26b&gps_position=.
    return QStringLiteral("id=&") + InkeWebAddress::param(QStringLiteral("screen_orientation"), orientation)
           + QLatin1Char('&') + InkeWebAddress::param(QStringLiteral("name"), name) + QStringLiteral("&gps_position=");
}

QString videoVH()
{
    // The settings object is built anew on each call and not kept between calls.
    const Rara::LYConfig settings(Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/config.ini")));
    return settings.getConfigStr(QStringLiteral("VideoOutPutType"), QStringLiteral("videoVH"));
}

QString orientationOf(const QString &videoVH)
{
    // An empty text, as from a missing setting, therefore means portrait.
    return videoVH == QLatin1String("1") ? QStringLiteral("landscape") : QStringLiteral("portrait");
}

} // namespace InkeWebApi
