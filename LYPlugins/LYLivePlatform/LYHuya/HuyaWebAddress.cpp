#include "HuyaWebAddress.h"

#include "LYPlatformAddress.h"
#include "LYServiceConfig.h"
#include "LYSiteDomain.h"

#include <QUrl>

namespace HuyaWebAddress {

namespace {

const QString kChat = QStringLiteral("huya.chat");
const QString kWeb = QStringLiteral("huya.web");
const QString kUserInfo = QStringLiteral("huya.userinfo");
const QString kUserCentre = QStringLiteral("huya.usercentre");

bool registerAll()
{
    return LYPlatformAddress::registerAll({
        {kChat, ""},
        {kWeb, "https://www.huya.com"},
        {kUserInfo, ""},
        {kUserCentre, ""},
    });
}

// The paths are fixed; the setting gives scheme, host and port only.
QString originOf(const QString &key, const char *plain, const char *secure)
{
    registerAddresses();
    return LYPlatformAddress::origin(key, {plain, secure});
}

} // namespace

void registerAddresses()
{
    static const bool registered = registerAll();
    Q_UNUSED(registered)
}

QString chatKey()
{
    registerAddresses();
    return kChat;
}

QString webKey()
{
    registerAddresses();
    return kWeb;
}

QString userInfoKey()
{
    registerAddresses();
    return kUserInfo;
}

QString userCentreKey()
{
    registerAddresses();
    return kUserCentre;
}

QString origin(const QString &key)
{
    return originOf(key, "http", "https");
}

QString url(const QString &key, const QString &path, const QString &query)
{
    const QString base = origin(key);
    if (base.isEmpty())
        return QString();
    return query.isEmpty() ? base + path : base + path + QLatin1Char('?') + query;
}

QString param(const QString &name, const QString &value)
{
    return name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString chatEndpoint()
{
    const QString base = originOf(kChat, "ws", "wss");
    return base.isEmpty() ? QString() : base + QLatin1Char('/');
}

QString webRoot()
{
    const QString base = origin(kWeb);
    return base.isEmpty() ? QString() : base + QLatin1Char('/');
}

QString siteDomain()
{
    const QString web = origin(kWeb);
    return web.isEmpty() ? QString() : LYSiteDomain::registrableDomain(QUrl(web).host());
}

} // namespace HuyaWebAddress
