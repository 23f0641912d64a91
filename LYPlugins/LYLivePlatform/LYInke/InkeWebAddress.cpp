#include "InkeWebAddress.h"

#include "LYPlatformAddress.h"
#include "LYServiceConfig.h"

namespace InkeWebAddress {

namespace {

const char *const kWeb = "inke.web";
const char *const kWebApi = "inke.webapi";
const char *const kOpenApi = "inke.openapi";
const char *const kPay = "inke.pay";

bool registerAll()
{
    return LYPlatformAddress::registerAll({{kWeb, "https://www.inke.cn"}, {kWebApi, ""}, {kOpenApi, ""}, {kPay, ""}});
}

QString key(const char *name)
{
    registerAddresses();
    return QLatin1String(name);
}

} // namespace

void registerAddresses()
{
    // Once per load of the plug-in; again would change nothing.
    static const bool registered = registerAll();
    Q_UNUSED(registered)
}

QString webKey()
{
    return key(kWeb);
}

QString webApiKey()
{
    return key(kWebApi);
}

QString openApiKey()
{
    return key(kOpenApi);
}

QString payKey()
{
    return key(kPay);
}

QString origin(const QString &key)
{
    registerAddresses();
    // The paths are fixed; the setting gives scheme, host and port.
    return LYPlatformAddress::webOrigin(key);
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

QString siteDomain()
{
    return LYPlatformAddress::siteDomain(webKey());
}

QString roomUrl(const QString &uid, const QString &streamName)
{
    return url(webKey(), QStringLiteral("/live.html"),
               param(QStringLiteral("uid"), uid) + QLatin1Char('&') + param(QStringLiteral("id"), streamName));
}

int timing(const char *key, int fallback)
{
    return Rara::LYServiceConfig::limit(QLatin1String(key), fallback);
}

} // namespace InkeWebAddress
