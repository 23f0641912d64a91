#include "HuomaoWebAddress.h"

#include "LYPlatformAddress.h"

namespace HuomaoWebAddress {

namespace {

const QString kWeb = QStringLiteral("huomao.web");
const QString kApi = QStringLiteral("huomao.api");
const QString kIngest = QStringLiteral("huomao.ingest");

bool registerAll()
{
    // huomao.web is the tool library's key too (the room form's headers),
    // with the same default.
    return LYPlatformAddress::registerAll({
        {kWeb, "https://www.huomao.com"},
        {kApi, ""},
        {kIngest, ""},
    });
}

} // namespace

void registerAddresses()
{
    static const bool registered = registerAll();
    Q_UNUSED(registered)
}

QString webKey()
{
    registerAddresses();
    return kWeb;
}

QString apiKey()
{
    registerAddresses();
    return kApi;
}

QString ingestKey()
{
    registerAddresses();
    return kIngest;
}

QString origin(const QString &key)
{
    registerAddresses();
    return LYPlatformAddress::webOrigin(key);
}

QString url(const QString &key, const QString &path, const QString &query)
{
    registerAddresses();
    return LYPlatformAddress::webUrl(key, path, query);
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

QString roomSettingsUrl()
{
    return url(kWeb, QStringLiteral("/myroom/roominfo"));
}

QString pushAddress()
{
    registerAddresses();
    const QString ingest = LYPlatformAddress::origin(kIngest, {"rtmp", "rtmps"});
    return ingest.isEmpty() ? QString() : ingest + QStringLiteral("/live");
}

} // namespace HuomaoWebAddress
