#include "LYServiceConfig.h"

#include "platform/LYAppDataFolder.h"

#include <QFileInfo>
#include <QMap>
#include <QSettings>

namespace Rara {

namespace {

// Built-in defaults: the public addresses where a service has one, empty
// where it has none (such a feature stays off until the file names it).
const QMap<QString, QString> &addressDefaults()
{
    static const QMap<QString, QString> table = {
        // Host named in the headers of the save request of the Huomao room form.
        {QStringLiteral("huomao.web"), QStringLiteral("https://www.huomao.com")},
        // Network speed-test page (machine information); none by default.
        {QStringLiteral("speedtest.page"), QString()},
        // Echoes the caller's public address at "/ip"; the statistics record's "from_ip".
        {QStringLiteral("ipecho.api"), QString()},
        // Douyu chat server (port 8601 added when none is named) and avatar image host.
        {QStringLiteral("douyu.chat"), QString()},
        {QStringLiteral("douyu.avatar"), QString()},
        // Gift-list service (port 9527 added when none is named).
        {QStringLiteral("giftlist.api"), QString()},
        // Zhanqi web host: room pages and descriptions, viewer tickets, live start, user info.
        {QStringLiteral("zhanqi.web"), QStringLiteral("https://www.zhanqi.tv")},
        // Shown on the login dialog's network-failure page; no public default.
        {QStringLiteral("support.email"), QString()},
        // Douyu web site (room page, live start; room addresses are built on it) and
        // open room API (room figures, room-name look-up).
        {QStringLiteral("douyu.web"), QStringLiteral("https://www.douyu.com")},
        {QStringLiteral("douyu.api"), QStringLiteral("https://open.douyucdn.cn")},
    };
    return table;
}

QVariant readValue(const QString &group, const QString &key, bool *present)
{
    const QString file = LYServiceConfig::filePath();
    *present = false;
    if (!QFileInfo::exists(file))
        return QVariant();
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(group);
    *present = settings.contains(key);
    QVariant v = settings.value(key);
    settings.endGroup();
    return v;
}

} // namespace

QString LYServiceConfig::filePath()
{
    return LYAppDataFolder::file(QStringLiteral("Deveruv/services.ini"));
}

QString LYServiceConfig::address(const QString &key)
{
    bool present = false;
    const QVariant v = readValue(QStringLiteral("Addresses"), key, &present);
    if (present)
        return v.toString().trimmed();
    return defaultAddress(key);
}

QUrl LYServiceConfig::url(const QString &key, int defaultPort, const QString &path)
{
    const QString text = address(key);
    if (text.isEmpty())
        return QUrl();
    QUrl u(text, QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty() || u.host().isEmpty())
        return QUrl();
    if (u.port() < 0 && defaultPort >= 0)
        u.setPort(defaultPort);
    if (!path.isEmpty())
        u.setPath(path);
    return u;
}

int LYServiceConfig::limit(const QString &key, int fallback)
{
    bool present = false;
    const QVariant v = readValue(QStringLiteral("Limits"), key, &present);
    if (!present)
        return fallback;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

QString LYServiceConfig::caFile()
{
    bool present = false;
    return readValue(QStringLiteral("TLS"), QStringLiteral("caFile"), &present).toString().trimmed();
}

QStringList LYServiceConfig::knownAddressKeys()
{
    return addressDefaults().keys();
}

QString LYServiceConfig::defaultAddress(const QString &key)
{
    return addressDefaults().value(key);
}

} // namespace Rara
