/*
 * Request addresses are built from the services.ini table, and blocking GET and POST calls are
 * made on them. Failures are logged here and then flattened: get returns an empty string, and the
 * JSON helpers turn that into an empty object. Callers can therefore nest data(get(...)) and test
 * only the value they finally read.
 */
#include "BilibiliWeb.h"

#include "LYCurlSimple.h"
#include "LYJsonText.h"
#include "LYPlatformAddress.h"
#include "LYServiceConfig.h"
#include "LYSessionLog.h"
#include "LYSiteDomain.h"
#include "LYWebRequest.h"

#include <QUrl>

namespace BilibiliWeb {

namespace {

const char kAccount[] = "bilibili.account";
const char kApi[] = "bilibili.api";
const char kLive[] = "bilibili.live";
const char kWeb[] = "bilibili.web";

const LYPlatformAddress::Table addresses{
    {kAccount, ""},
    {kApi, ""},
    {kLive, ""},
    {kWeb, "https://www.bilibili.com"},
};

} // namespace

void registerAddresses() { addresses.registerAll(); }

QString accountKey() { return addresses.key(kAccount); }

QString apiUrl(const QString &path, const QString &query) { return addresses.url(kApi, path, query); }
QString liveUrl(const QString &path, const QString &query) { return addresses.url(kLive, path, query); }
QString liveRoot() { return addresses.url(kLive, QStringLiteral("/")); }
QString mainRoot() { return addresses.url(kWeb, QStringLiteral("/")); }
QString siteDomain() { return addresses.siteDomain(kAccount); }

QString encoded(const QString &value) { return LYPlatformAddress::encoded(value); }

QString get(const QString &url, const std::string &cookie, const char *what)
{
    // Tested before any transfer, so the log tells a missing setting apart from a network failure.
    if (url.isEmpty()) {
        LY_SLOG << QString::fromLatin1(what) + QStringLiteral(": the platform's host is not configured (services.ini)");
        return QString();
    }
    LYCurlSimple curl;
    const QString reply = curl.GetSimple(url, cookie, nullptr);
    // Only the transfer result is tested. A successful transfer with an empty body returns the
    // same empty string as a failure, but without a log line.
    if (curl.lastError() != CURLE_OK) {
        LY_SLOG << QString::fromLatin1(what) + QStringLiteral(" failed, code")
                << QString::number(int(curl.lastError()));
        return QString();
    }
    return reply;
}

bool post(const QString &url, const QString &body, const std::string &cookie, const char *what, QString *reply)
{
    if (url.isEmpty()) {
        LY_SLOG << QString::fromLatin1(what) + QStringLiteral(": the platform's host is not configured (services.ini)");
        return false;
    }
    // The body is sent as given, so its values must already have gone through encoded().
    const LYWebRequest::Reply answer = LYWebRequest::post(url, body.toUtf8(), cookie);
    if (!answer.ok()) {
        LY_SLOG << QString::fromLatin1(what) + QStringLiteral(" failed, code") << QString::number(int(answer.code))
                << answer.error;
        return false;
    }
    // A caller that only needs success may pass null. On failure *reply is left untouched.
    if (reply)
        *reply = answer.body;
    return true;
}

QJsonObject object(const QString &reply)
{
    return LYJsonText::readObject(reply);
}

QJsonObject data(const QString &reply)
{
    return object(reply).value(QLatin1String("data")).toObject();
}

bool codeIsZero(const QJsonObject &reply)
{
    const QJsonValue code = reply.value(QLatin1String("code"));
    return code.isDouble() && code.toDouble() == 0.0;
}

} // namespace BilibiliWeb
