/*
 * Answers the plug-in's address look-ups from one constant table of keys and defaults, and derives
 * the bare web host from the web origin.
 */
#include "QuanminWebAddress.h"

#include "LYPlatformAddress.h"

namespace QuanminWebAddress {

namespace {

const char kWeb[] = "quanmin.web";
const char kMobile[] = "quanmin.mobile";
const char kChat[] = "quanmin.chat";
const char kAvatar[] = "quanmin.avatar";
const char kPortrait[] = "quanmin.portrait";

const LYPlatformAddress::Table addresses{
    {kWeb, "https://www.quanmin.tv"},
    {kMobile, ""},
    {kChat, ""},
    {kAvatar, ""},
    {kPortrait, ""},
};

} // namespace

void registerAddresses() { addresses.registerAll(); }

QString webKey() { return addresses.key(kWeb); }

QString webOrigin() { return addresses.origin(kWeb); }
QString mobileOrigin() { return addresses.origin(kMobile); }
QString avatarOrigin() { return addresses.origin(kAvatar); }
QString portraitOrigin() { return addresses.origin(kPortrait); }

QString webHostName()
{
    const QString web = webOrigin();
    if (web.isEmpty())
        return QString();
    const QUrl url(web);
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // an IPv6 literal
    return url.port() < 0 ? host : host + QLatin1Char(':') + QString::number(url.port());
}

QString siteDomain() { return addresses.siteDomain(kWeb); }

QUrl chatServer() { return addresses.setting(kChat, kChatPort); }

} // namespace QuanminWebAddress
