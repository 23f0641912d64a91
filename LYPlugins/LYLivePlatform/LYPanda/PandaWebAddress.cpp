#include "PandaWebAddress.h"

#include "LYPlatformAddress.h"
#include "LYServiceConfig.h"

#include <QDateTime>
#include <QUrl>

namespace PandaWebAddress {

namespace {

const QString kWeb = QStringLiteral("panda.web");
const QString kChatInfo = QStringLiteral("panda.chatinfo");
const QString kMobile = QStringLiteral("panda.mobile");
const QString kSite = QStringLiteral("panda.site");
const QString kImage = QStringLiteral("panda.image");
const QString kIngest = QStringLiteral("panda.ingest");

bool registerAll()
{
    return LYPlatformAddress::registerAll({
        {kWeb, "https://www.panda.tv"},
        {kChatInfo, ""},
        {kMobile, ""},
        {kSite, "https://www.panda.tv"},
        {kImage, ""},
        {kIngest, ""},
    });
}

// The paths are fixed; the setting gives scheme, host and port only.
QString originOf(const QString &key, std::initializer_list<const char *> schemes)
{
    registerAddresses();
    return LYPlatformAddress::origin(key, schemes);
}

} // namespace

void registerAddresses()
{
    // Once per load of the plug-in; again would change nothing.
    static const bool registered = registerAll();
    Q_UNUSED(registered)
}

QString webKey()
{
    registerAddresses();
    return kWeb;
}

QString chatInfoKey()
{
    registerAddresses();
    return kChatInfo;
}

QString mobileKey()
{
    registerAddresses();
    return kMobile;
}

QString origin(const QString &key)
{
    return originOf(key, {"http", "https"});
}

QString url(const QString &key, const QString &path, const QString &query)
{
    registerAddresses();
    return LYPlatformAddress::webUrl(key, path, query);
}

QString param(const QString &name, const QString &value)
{
    return LYPlatformAddress::param(name, value);
}

QString siteDomain()
{
    registerAddresses();
    return LYPlatformAddress::siteDomain(kWeb);
}

QString roomUrl(const QString &roomId)
{
    const QString site = origin(kSite);
    if (site.isEmpty())
        return QString();
    return site + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(roomId));
}

QString defaultPushBase()
{
    const QString ingest = originOf(kIngest, {"rtmp", "rtmps"});
    return ingest.isEmpty() ? QString() : ingest + QStringLiteral("/live_panda/");
}

QString bambooIcon()
{
    const QString image = origin(kImage);
    return image.isEmpty() ? QString() : image + QStringLiteral("/19b868fd8e8d1d0482ee1e9504d296eb.png");
}

QString millisecondStamp()
{
    const QDateTime origin(QDate(1970, 1, 1), QTime(8, 0, 0), Qt::LocalTime);
    return QString::number(QDateTime::currentMSecsSinceEpoch() - origin.toMSecsSinceEpoch());
}

} // namespace PandaWebAddress
