#include "LYServiceConfig.h"

#include "platform/LYAppDataFolder.h"

#include <QDebug>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace Rara {

namespace {

// The known keys and their defaults: the public addresses where a service
// has one, empty where it has none (such a feature stays off until the file
// names it). Plug-ins add their own keys at run time, from any thread.
struct AddressRegistry
{
    QMutex lock;
    QMap<QString, QString> defaults = {
        // Host named in the headers of the save request of the Huomao room
        // form (LYCurlSimple::PostSimpleWithHeader).
        {QStringLiteral("huomao.web"), QStringLiteral("https://www.huomao.com")},
        // Network speed-test page (machine information); none by default.
        {QStringLiteral("speedtest.page"), QString()},
        // Echoes the caller's public address at "/ip"; the statistics record's "from_ip".
        {QStringLiteral("ipecho.api"), QString()},
        // Gift-list service of every platform's gift table (port 9527 added when none is named).
        {QStringLiteral("giftlist.api"), QString()},
        // Shown on every login dialog's network-failure page; no public default.
        {QStringLiteral("support.email"), QString()},
    };
};

AddressRegistry &registry()
{
    static AddressRegistry r;
    return r;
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
    return text(QStringLiteral("TLS"), QStringLiteral("caFile"));
}

QString LYServiceConfig::text(const QString &group, const QString &key)
{
    bool present = false;
    return readValue(group, key, &present).toString().trimmed();
}

bool LYServiceConfig::registerAddress(const QString &key, const QString &defaultValue)
{
    if (key.trimmed().isEmpty()) {
        qWarning() << "services.ini: an address key without a name was not registered";
        return false;
    }
    AddressRegistry &r = registry();
    QMutexLocker lock(&r.lock);
    const auto known = r.defaults.constFind(key);
    if (known == r.defaults.constEnd()) {
        r.defaults.insert(key, defaultValue);
        return true;
    }
    if (known.value() == defaultValue)
        return true;
    // Two plug-ins (or a plug-in and this library) disagree: the first one
    // loaded keeps its default, so a running feature does not move.
    qWarning().noquote() << QStringLiteral("services.ini: key %1 is already known with another default; kept %2, refused %3")
                                .arg(key, known.value(), defaultValue);
    return false;
}

bool LYServiceConfig::isKnownAddress(const QString &key)
{
    AddressRegistry &r = registry();
    QMutexLocker lock(&r.lock);
    return r.defaults.contains(key);
}

QStringList LYServiceConfig::knownAddressKeys()
{
    AddressRegistry &r = registry();
    QMutexLocker lock(&r.lock);
    return r.defaults.keys();
}

QString LYServiceConfig::defaultAddress(const QString &key)
{
    AddressRegistry &r = registry();
    QMutexLocker lock(&r.lock);
    return r.defaults.value(key);
}

} // namespace Rara
