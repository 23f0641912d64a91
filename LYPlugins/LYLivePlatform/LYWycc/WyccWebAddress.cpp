/*
 * Binds the plug-in's three address keys to one shared table and answers every address question
 * from it, so callers never handle a key's default or scheme themselves.
 */
#include "WyccWebAddress.h"

#include "LYPlatformAddress.h"

namespace WyccWebAddress {

namespace {

const char kChat[] = "wycc.chat";
const char kLogin[] = "wycc.login";
const char kWeb[] = "wycc.web";

// An empty default means the address exists only once it is configured.
const LYPlatformAddress::Table addresses{
    {kChat, ""},
    {kLogin, ""},
    {kWeb, "https://cc.163.com"},
};

} // namespace

void registerAddresses() { addresses.registerAll(); }

QString chatKey() { return addresses.key(kChat); }
QString loginKey() { return addresses.key(kLogin); }
QString webKey() { return addresses.key(kWeb); }

QString chatEndpoint() { return addresses.endpoint(kChat, {"ws", "wss"}, QStringLiteral("/")); }
QString loginServiceUrl() { return addresses.url(kLogin, QStringLiteral("/login/")); }
QString webUrl(const QString &path) { return addresses.url(kWeb, path); }
QString siteDomain() { return addresses.siteDomain(kWeb); }

} // namespace WyccWebAddress
