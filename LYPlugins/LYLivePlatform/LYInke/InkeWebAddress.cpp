/*
 * Keeps one table of service keys with their default addresses and answers lookups from it;
 * callers take a key from here and hand it back to get an origin or a full URL. Timings come from
 * the service limits instead.
 */
#include "InkeWebAddress.h"

#include "LYPlatformAddress.h"
#include "LYServiceConfig.h"

namespace InkeWebAddress {

namespace {

const char kWeb[] = "inke.web";
const char kWebApi[] = "inke.webapi";
const char kOpenApi[] = "inke.openapi";
const char kPay[] = "inke.pay";

// An empty default means the service has no address until services.ini names one, so callers must
// be ready for an empty URL.
const LYPlatformAddress::Table addresses{
    {kWeb, "https://www.inke.cn"},
    {kWebApi, ""},
    {kOpenApi, ""},
    {kPay, ""},
};

} // namespace

void registerAddresses() { addresses.registerAll(); }

QString webKey() { return addresses.key(kWeb); }
QString webApiKey() { return addresses.key(kWebApi); }
QString openApiKey() { return addresses.key(kOpenApi); }
QString payKey() { return addresses.key(kPay); }

QString origin(const QString &key) { return addresses.origin(key); }
QString url(const QString &key, const QString &path, const QString &query) { return addresses.url(key, path, query); }
QString param(const QString &name, const QString &value) { return LYPlatformAddress::param(name, value); }
QString siteDomain() { return addresses.siteDomain(kWeb); }

QString roomUrl(const QString &uid, const QString &streamName)
{
    // Only the values are encoded, which keeps the joining "&" a separator: uid 12 and stream a&b
    // give uid=12&id=a%26b.
    return addresses.url(kWeb, QStringLiteral("/live.html"),
                         param(QStringLiteral("uid"), uid) + QLatin1Char('&') + param(QStringLiteral("id"), streamName));
}

int timing(const char *key, int fallback)
{
    return Rara::LYServiceConfig::limit(QLatin1String(key), fallback);
}

} // namespace InkeWebAddress
