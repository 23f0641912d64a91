#include "WyccWebAddress.h"

#include "LYPlatformAddress.h"

namespace WyccWebAddress {

namespace {

const QString kChat = QStringLiteral("wycc.chat");
const QString kLogin = QStringLiteral("wycc.login");
const QString kWeb = QStringLiteral("wycc.web");

bool registerAll()
{
    return LYPlatformAddress::registerAll({
        {kChat, ""},
        {kLogin, ""},
        {kWeb, "https://cc.163.com"},
    });
}

QString originOf(const QString &key, std::initializer_list<const char *> schemes)
{
    registerAddresses();
    return LYPlatformAddress::origin(key, schemes);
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

QString loginKey()
{
    registerAddresses();
    return kLogin;
}

QString webKey()
{
    registerAddresses();
    return kWeb;
}

QString chatEndpoint()
{
    const QString base = originOf(kChat, {"ws", "wss"});
    return base.isEmpty() ? QString() : base + QLatin1Char('/');
}

QString loginServiceUrl()
{
    const QString base = originOf(kLogin, {"http", "https"});
    return base.isEmpty() ? QString() : base + QStringLiteral("/login/");
}

QString webUrl(const QString &path)
{
    const QString base = originOf(kWeb, {"http", "https"});
    return base.isEmpty() ? QString() : base + path;
}

QString siteDomain()
{
    registerAddresses();
    return LYPlatformAddress::siteDomain(kWeb);
}

} // namespace WyccWebAddress
