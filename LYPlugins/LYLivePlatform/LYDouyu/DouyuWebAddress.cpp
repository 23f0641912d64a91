#include "DouyuWebAddress.h"

#include "LYServiceConfig.h"

#include <QUrl>

namespace DouyuWebAddress {

namespace {

QString base(const QString &key)
{
    const QUrl url = Rara::LYServiceConfig::url(key);
    if (!url.isValid())
        return QString();
    // The paths below are fixed; the setting gives scheme, host and port only.
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

} // namespace

QString webBase()
{
    return base(QStringLiteral("douyu.web"));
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
