#include "QuanminWebAddress.h"

#include "LYPlatformAddress.h"
#include "LYServiceConfig.h"
#include "LYSiteDomain.h"

namespace QuanminWebAddress {

namespace {

const char *const kWeb = "quanmin.web";
const char *const kMobile = "quanmin.mobile";
const char *const kChat = "quanmin.chat";
const char *const kAvatar = "quanmin.avatar";
const char *const kPortrait = "quanmin.portrait";

bool registerAll()
{
    return LYPlatformAddress::registerAll({
        {kWeb, "https://www.quanmin.tv"},
        {kMobile, ""},
        {kChat, ""},
        {kAvatar, ""},
        {kPortrait, ""},
    });
}

// The paths are fixed; the setting gives scheme, host and port.
QString origin(const char *key)
{
    registerAddresses();
    return LYPlatformAddress::webOrigin(QLatin1String(key));
}

QUrl httpSetting(const char *key)
{
    const QString o = origin(key);
    return o.isEmpty() ? QUrl() : QUrl(o);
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
    registerAddresses();
    return QLatin1String(kWeb);
}

QString webOrigin()
{
    return origin(kWeb);
}

QString mobileOrigin()
{
    return origin(kMobile);
}

QString avatarOrigin()
{
    return origin(kAvatar);
}

QString portraitOrigin()
{
    return origin(kPortrait);
}

QString webHostName()
{
    const QUrl url = httpSetting(kWeb);
    if (!url.isValid())
        return QString();
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // an IPv6 literal
    return url.port() < 0 ? host : host + QLatin1Char(':') + QString::number(url.port());
}

QString siteDomain()
{
    const QUrl url = httpSetting(kWeb);
    return url.isValid() ? LYSiteDomain::registrableDomain(url.host()) : QString();
}

QUrl chatServer()
{
    registerAddresses();
    return Rara::LYServiceConfig::url(QLatin1String(kChat), kChatPort);
}

} // namespace QuanminWebAddress
