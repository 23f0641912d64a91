/*
 * Keeps the plug-in's address keys and defaults in one table and builds origins, full URLs and
 * push addresses from it. Whatever reads a setting goes through a table call that registers the
 * whole table first, so callers need no set-up step. The parameter and time-stamp helpers read no
 * setting.
 */
#include "PandaWebAddress.h"

#include "LYPlatformAddress.h"

#include <QDateTime>

namespace PandaWebAddress {

namespace {

const char kWeb[] = "panda.web";
const char kChatInfo[] = "panda.chatinfo";
const char kMobile[] = "panda.mobile";
const char kSite[] = "panda.site";
const char kImage[] = "panda.image";
const char kIngest[] = "panda.ingest";

const LYPlatformAddress::Table addresses{
    {kWeb, "https://www.panda.tv"},
    {kChatInfo, ""},
    {kMobile, ""},
    {kSite, "https://www.panda.tv"},
    {kImage, ""},
    {kIngest, ""},
};

} // namespace

void registerAddresses() { addresses.registerAll(); }

QString webKey() { return addresses.key(kWeb); }
QString chatInfoKey() { return addresses.key(kChatInfo); }
QString mobileKey() { return addresses.key(kMobile); }

QString origin(const QString &key) { return addresses.origin(key); }
QString url(const QString &key, const QString &path, const QString &query) { return addresses.url(key, path, query); }
QString param(const QString &name, const QString &value) { return LYPlatformAddress::param(name, value); }
QString siteDomain() { return addresses.siteDomain(kWeb); }

QString roomUrl(const QString &roomId)
{
    // The id is encoded so that it stays one path segment: "12/3" gives "/12%2F3".
    return addresses.url(kSite, QLatin1Char('/') + LYPlatformAddress::encoded(roomId));
}

QString defaultPushBase()
{
    return addresses.endpoint(kIngest, {"rtmp", "rtmps"}, QStringLiteral("/live_panda/"));
}

QString bambooIcon()
{
    return addresses.url(kImage, QStringLiteral("/19b868fd8e8d1d0482ee1e9504d296eb.png"));
}

QString millisecondStamp()
{
    // Where local time was UTC+8 this origin is the Unix epoch itself, and the stamp equals plain
    // epoch milliseconds. On a machine set to UTC the origin is 28,800,000 ms later, so the stamp
    // is smaller by that much.
    const QDateTime origin(QDate(1970, 1, 1), QTime(8, 0, 0), Qt::LocalTime);
    return QString::number(QDateTime::currentMSecsSinceEpoch() - origin.toMSecsSinceEpoch());
}

} // namespace PandaWebAddress
