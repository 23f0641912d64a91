/*
 * Keeps the plug-in's three address settings and their defaults in one table and derives the
 * addresses from it. Only the web host has a default that is not empty; the API and ingest
 * addresses stay empty until they are set, and callers test for that before they use them.
 */
#include "HuomaoWebAddress.h"

#include "LYPlatformAddress.h"

namespace HuomaoWebAddress {

namespace {

const char kWeb[] = "huomao.web";
const char kApi[] = "huomao.api";
const char kIngest[] = "huomao.ingest";

// huomao.web is the tool library's key too (the room form's headers), with
// the same default.
const LYPlatformAddress::Table addresses{
    {kWeb, "https://www.huomao.com"},
    {kApi, ""},
    {kIngest, ""},
};

} // namespace

void registerAddresses() { addresses.registerAll(); }

QString webKey() { return addresses.key(kWeb); }
QString apiKey() { return addresses.key(kApi); }
QString ingestKey() { return addresses.key(kIngest); }

QString origin(const QString &key) { return addresses.origin(key); }
QString url(const QString &key, const QString &path, const QString &query) { return addresses.url(key, path, query); }
QString siteDomain() { return addresses.siteDomain(kWeb); }

QString webRoot() { return addresses.url(kWeb, QStringLiteral("/")); }
QString roomSettingsUrl() { return addresses.url(kWeb, QStringLiteral("/myroom/roominfo")); }
// Unlike the web addresses, this one takes the two RTMP schemes.
QString pushAddress() { return addresses.endpoint(kIngest, {"rtmp", "rtmps"}, QStringLiteral("/live")); }

} // namespace HuomaoWebAddress
