#include "DouyuWebAddress.h"

#include "LYPlatformAddress.h"
#include "LYServiceConfig.h"

#include <QUrl>

namespace DouyuWebAddress {

namespace {

bool registerAll()
{
    return LYPlatformAddress::registerAll({
        {"douyu.api", "https://open.douyucdn.cn"},
        {"douyu.avatar", ""},
        {"douyu.chat", ""},
        {"douyu.passport", "https://passport.douyu.com"},
        {"douyu.web", "https://www.douyu.com"},
    });
}

// The paths below are fixed; the setting gives scheme, host and port only.
QString base(const QString &key)
{
    registerAddresses();
    return LYPlatformAddress::origin(key, {});
}

} // namespace

void registerAddresses()
{
    // Once per load of the plug-in; again would change nothing.
    static const bool registered = registerAll();
    Q_UNUSED(registered)
}

QString passportKey()
{
    registerAddresses();
    return QStringLiteral("douyu.passport");
}

QString webBase()
{
    return base(QStringLiteral("douyu.web"));
}

QUrl avatarHost()
{
    registerAddresses();
    return Rara::LYServiceConfig::url(QStringLiteral("douyu.avatar"));
}

QUrl chatServer(int defaultPort)
{
    registerAddresses();
    return Rara::LYServiceConfig::url(QStringLiteral("douyu.chat"), defaultPort);
}

QString roomApiUrl(const QString &roomId)
{
    const QString api = base(QStringLiteral("douyu.api"));
    // Dot segments would move the request off the room path.
    if (api.isEmpty() || roomId == QLatin1String(".") || roomId == QLatin1String(".."))
        return QString();
    return api + QStringLiteral("/api/RoomApi/room/") + QString::fromLatin1(QUrl::toPercentEncoding(roomId));
}

} // namespace DouyuWebAddress
