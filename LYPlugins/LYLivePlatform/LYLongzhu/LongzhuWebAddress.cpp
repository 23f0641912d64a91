/*
 * Builds the platform's addresses from one table of setting keys and finds a room's id in its
 * page. The key functions name a setting, origin() and url() resolve it through the table, and
 * roomUrl() and settingsUrl() add encoded path segments on top. Nothing is cached here, so each
 * call asks the table again.
 */
#include "LongzhuWebAddress.h"

#include "LYPlatformAddress.h"
#include "LYResolveJson.h"

namespace LongzhuWebAddress {

namespace {

const char kWeb[] = "longzhu.web";
const char kItems[] = "longzhu.items";
const char kChat[] = "longzhu.chat";
const char kUser[] = "longzhu.user";
const char kRoom[] = "longzhu.room";
const char kAnchor[] = "longzhu.anchor";
const char kRoomApi[] = "longzhu.roomapi";

// A new address takes a key constant, a row here and a key function.
const LYPlatformAddress::Table addresses{
    {kWeb, "https://www.longzhu.com"},
    {kItems, ""},
    {kChat, ""},
    {kUser, ""},
    {kRoom, ""},
    {kAnchor, ""},
    {kRoomApi, ""},
};

} // namespace

void registerAddresses() { addresses.registerAll(); }

QString webKey() { return addresses.key(kWeb); }
QString itemsKey() { return addresses.key(kItems); }
QString chatKey() { return addresses.key(kChat); }
QString userKey() { return addresses.key(kUser); }
QString roomKey() { return addresses.key(kRoom); }
QString anchorKey() { return addresses.key(kAnchor); }
QString roomApiKey() { return addresses.key(kRoomApi); }

QString origin(const QString &key) { return addresses.origin(key); }
QString url(const QString &key, const QString &path) { return addresses.url(key, path); }
QString encode(const QString &value) { return LYPlatformAddress::encoded(value); }
QString siteDomain() { return addresses.siteDomain(kWeb); }

QString roomUrl(const QString &domain)
{
    return url(kRoom, QLatin1Char('/') + encode(domain));
}

QString settingsUrl(const QString &room)
{
    return url(kAnchor, QLatin1Char('/') + encode(room) + QStringLiteral("/Play/Live"));
}

QString roomIdOf(const QString &page)
{
    LYResolveJson *json = LYResolveJson::instance();
    // Tried in order until one yields text. Each lazy group stops at the first closing text, so
    // "RoomId":123,"Domain" gives 123. The result may still be no number; isUsableRoomId() judges
    // that.
    for (const char *pattern : {"\"RoomId\":(.+?),\"Domain\"", "roomId=(.+?)&env", "window.__ROOMID = '(.+?)';"}) {
        const QString id = json->regexFrom(page, QString::fromLatin1(pattern));
        if (!id.isEmpty())
            return id;
    }
    return QString();
}

bool isUsableRoomId(const QString &roomId)
{
    bool ok = false;
    // The conversion runs before ok is read. Text that is no number or exceeds 64 bits clears ok,
    // so "0", "-5" and "abc" are all refused.
    return roomId.toLongLong(&ok) > 0 && ok;
}

} // namespace LongzhuWebAddress
