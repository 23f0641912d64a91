#include "LongzhuWebAddress.h"

#include "LYResolveJson.h"
#include "LYPlatformAddress.h"
#include "LYPlatformAddress.h"
#include "LYServiceConfig.h"

#include <QUrl>

namespace LongzhuWebAddress {

namespace {

const QString kWeb = QStringLiteral("longzhu.web");
const QString kItems = QStringLiteral("longzhu.items");
const QString kChat = QStringLiteral("longzhu.chat");
const QString kUser = QStringLiteral("longzhu.user");
const QString kRoom = QStringLiteral("longzhu.room");
const QString kAnchor = QStringLiteral("longzhu.anchor");
const QString kRoomApi = QStringLiteral("longzhu.roomapi");

bool registerAll()
{
    return LYPlatformAddress::registerAll({
        {kWeb, "https://www.longzhu.com"},
        {kItems, ""},
        {kChat, ""},
        {kUser, ""},
        {kRoom, ""},
        {kAnchor, ""},
        {kRoomApi, ""},
    });
}

const QString &registered(const QString &key)
{
    registerAddresses();
    return key;
}

} // namespace

void registerAddresses()
{
    // Once per load of the plug-in; again would change nothing.
    static const bool done = registerAll();
    Q_UNUSED(done)
}

QString webKey() { return registered(kWeb); }
QString itemsKey() { return registered(kItems); }
QString chatKey() { return registered(kChat); }
QString userKey() { return registered(kUser); }
QString roomKey() { return registered(kRoom); }
QString anchorKey() { return registered(kAnchor); }
QString roomApiKey() { return registered(kRoomApi); }

QString origin(const QString &key)
{
    registerAddresses();
    // The paths are fixed; the setting gives scheme, host and port only.
    return LYPlatformAddress::webOrigin(key);
}

QString url(const QString &key, const QString &path)
{
    const QString base = origin(key);
    return base.isEmpty() ? QString() : base + path;
}

QString encode(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString siteDomain()
{
    registerAddresses();
    return LYPlatformAddress::siteDomain(kWeb);
}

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
    return roomId.toLongLong(&ok) > 0 && ok;
}

} // namespace LongzhuWebAddress
