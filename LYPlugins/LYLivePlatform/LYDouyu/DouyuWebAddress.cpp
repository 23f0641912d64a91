#include "DouyuWebAddress.h"

#include "LYServiceConfig.h"

#include <QUrl>

namespace DouyuWebAddress {

namespace {

bool registerAll()
{
    const struct
    {
        const char *key;
        const char *defaultValue;
    } addresses[] = {
        {"douyu.api", "https://open.douyucdn.cn"},
        {"douyu.avatar", ""},
        {"douyu.chat", ""},
        {"douyu.passport", "https://passport.douyu.com"},
        {"douyu.web", "https://www.douyu.com"},
    };
    bool all = true;
    for (const auto &a : addresses)
        all = Rara::LYServiceConfig::registerAddress(QLatin1String(a.key), QLatin1String(a.defaultValue)) && all;
    return all;
}

QString base(const QString &key)
{
    registerAddresses();
    const QUrl url = Rara::LYServiceConfig::url(key);
    if (!url.isValid())
        return QString();
    // The paths below are fixed; the setting gives scheme, host and port only.
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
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
