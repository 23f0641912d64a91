#include "QuanminWebAddress.h"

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
    const struct
    {
        const char *key;
        const char *defaultValue;
    } addresses[] = {
        {kWeb, "https://www.quanmin.tv"}, {kMobile, ""}, {kChat, ""},
        {kAvatar, ""},                    {kPortrait, ""},
    };
    bool all = true;
    for (const auto &a : addresses)
        all = Rara::LYServiceConfig::registerAddress(QLatin1String(a.key), QLatin1String(a.defaultValue)) && all;
    return all;
}

QUrl httpSetting(const char *key)
{
    registerAddresses();
    const QUrl url = Rara::LYServiceConfig::url(QLatin1String(key));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    // The paths are fixed; the setting gives scheme, host and port.
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(url.host());
    origin.setPort(url.port());
    return origin;
}

QString origin(const char *key)
{
    const QUrl url = httpSetting(key);
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : QString();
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
