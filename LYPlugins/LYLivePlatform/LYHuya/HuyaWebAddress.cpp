#include "HuyaWebAddress.h"

#include "LYPlatformAddress.h"
#include "LYServiceConfig.h"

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
    registerAddresses();
    return LYPlatformAddress::webUrl(key, path, query);
}

QString param(const QString &name, const QString &value)
{
    return LYPlatformAddress::param(name, value);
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
    registerAddresses();
    return LYPlatformAddress::siteDomain(kWeb);
}

} // namespace HuyaWebAddress
