#include "BilibiliWeb.h"

#include "LYCurlSimple.h"
#include "LYPlatformAddress.h"
#include "LYServiceConfig.h"
#include "LYSessionLog.h"
#include "LYSiteDomain.h"
#include "LYWebRequest.h"

#include <QJsonDocument>
#include <QUrl>

namespace BilibiliWeb {

namespace {

const QString kAccount = QStringLiteral("bilibili.account");
const QString kApi = QStringLiteral("bilibili.api");
const QString kLive = QStringLiteral("bilibili.live");
const QString kWeb = QStringLiteral("bilibili.web");

bool registerAll()
{
    return LYPlatformAddress::registerAll({
        {kAccount, ""},
        {kApi, ""},
        {kLive, ""},
        {kWeb, "https://www.bilibili.com"},
    });
}

// "scheme://host[:port]" of the setting; the fixed paths below replace its own.
QString origin(const QString &key)
{
    registerAddresses();
    return LYPlatformAddress::webOrigin(key);
}

QString url(const QString &key, const QString &path, const QString &query)
{
    const QString base = origin(key);
    if (base.isEmpty())
        return QString();
    return query.isEmpty() ? base + path : base + path + QLatin1Char('?') + query;
}

QString root(const QString &key)
{
    const QString base = origin(key);
    return base.isEmpty() ? QString() : base + QLatin1Char('/');
}

} // namespace

void registerAddresses()
{
    // Once per load of the plug-in; again would change nothing.
    static const bool registered = registerAll();
    Q_UNUSED(registered)
}

QString accountKey()
{
    registerAddresses();
    return kAccount;
}

QString apiUrl(const QString &path, const QString &query)
{
    return url(kApi, path, query);
}

QString liveUrl(const QString &path, const QString &query)
{
    return url(kLive, path, query);
}

QString liveRoot()
{
    return root(kLive);
}

QString mainRoot()
{
    return root(kWeb);
}

QString siteDomain()
{
    const QString base = origin(kAccount);
    return base.isEmpty() ? QString() : LYSiteDomain::registrableDomain(QUrl(base).host());
}

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString get(const QString &url, const std::string &cookie, const char *what)
{
    if (url.isEmpty()) {
        LY_SLOG << QString::fromLatin1(what) + QStringLiteral(": the platform's host is not configured (services.ini)");
        return QString();
    }
    LYCurlSimple curl;
    const QString reply = curl.GetSimple(url, cookie, nullptr);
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
    const LYWebRequest::Reply answer = LYWebRequest::post(url, body.toUtf8(), cookie);
    if (!answer.ok()) {
        LY_SLOG << QString::fromLatin1(what) + QStringLiteral(" failed, code") << QString::number(int(answer.code))
                << answer.error;
        return false;
    }
    if (reply)
        *reply = answer.body;
    return true;
}

QJsonObject object(const QString &reply)
{
    return QJsonDocument::fromJson(reply.toUtf8()).object();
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
