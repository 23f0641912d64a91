/*
 * Binds the plug-in's setting keys and their defaults to one shared address table and forwards
 * each lookup to it. Callers pick a setting through the key functions and hand the result to
 * origin() or url().
 */
#include "HuyaWebAddress.h"

#include "LYPlatformAddress.h"

namespace HuyaWebAddress {

namespace {

const char kChat[] = "huya.chat";
const char kWeb[] = "huya.web";
const char kUserInfo[] = "huya.userinfo";
const char kUserCentre[] = "huya.usercentre";

// Only the web root has a default; the other three stay empty until they are configured.
const LYPlatformAddress::Table addresses{
    {kChat, ""},
    {kWeb, "https://www.huya.com"},
    {kUserInfo, ""},
    {kUserCentre, ""},
};

} // namespace

void registerAddresses() { addresses.registerAll(); }

QString chatKey() { return addresses.key(kChat); }
QString webKey() { return addresses.key(kWeb); }
QString userInfoKey() { return addresses.key(kUserInfo); }
QString userCentreKey() { return addresses.key(kUserCentre); }

QString origin(const QString &key) { return addresses.origin(key); }
QString url(const QString &key, const QString &path, const QString &query) { return addresses.url(key, path, query); }
QString param(const QString &name, const QString &value) { return LYPlatformAddress::param(name, value); }
QString siteDomain() { return addresses.siteDomain(kWeb); }

// The chat endpoint is the one address here read with websocket schemes, and its path is fixed to
// "/".
QString chatEndpoint() { return addresses.endpoint(kChat, {"ws", "wss"}, QStringLiteral("/")); }
QString webRoot() { return addresses.url(kWeb, QStringLiteral("/")); }

} // namespace HuyaWebAddress
