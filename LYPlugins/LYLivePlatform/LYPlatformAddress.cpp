/*
 * Turns address settings into the origins and URLs a platform's requests use, and reads room
 * addresses typed by a user. The table's methods register its keys and then hand over to the free
 * functions, which read the settings without registering anything. The origin function is the
 * common base: web URLs, endpoints and site domains start from its result and stay empty when it
 * is empty.
 */
#include "LYPlatformAddress.h"

#include "LYServiceConfig.h"
#include "LYSiteDomain.h"

#include <QRegularExpression>
#include <QUrl>

namespace LYPlatformAddress {

Table::Table(std::initializer_list<Entry> entries)
    : m_entries(entries)
{
}

void Table::registerAll() const
{
    // The flag belongs to the table, so each table registers once. Threads that arrive during the
    // first call wait until all keys are in, and none reads a setting half way through.
    std::call_once(m_registered, [this] {
        for (const Entry &e : m_entries)
            Rara::LYServiceConfig::registerAddress(e.key, QLatin1String(e.defaultValue));
    });
}

QString Table::key(const QString &key) const
{
    registerAll();
    return key;
}

QString Table::origin(const QString &key, std::initializer_list<const char *> schemes) const
{
    registerAll();
    return LYPlatformAddress::origin(key, schemes);
}

QString Table::url(const QString &key, const QString &path, const QString &query) const
{
    registerAll();
    return webUrl(key, path, query);
}

QString Table::siteDomain(const QString &key) const
{
    registerAll();
    return LYPlatformAddress::siteDomain(key);
}

QString Table::endpoint(const QString &key, std::initializer_list<const char *> schemes, const QString &path) const
{
    // The member origin() registers the keys, so this needs no call of its own. The path is
    // appended as it stands, without encoding.
    const QString base = origin(key, schemes);
    return base.isEmpty() ? QString() : base + path;
}

QUrl Table::setting(const QString &key, int defaultPort) const
{
    registerAll();
    return Rara::LYServiceConfig::url(key, defaultPort);
}

QString origin(const QString &key, std::initializer_list<const char *> schemes)
{
    const QUrl url = Rara::LYServiceConfig::url(key);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    const QString scheme = url.scheme().toLower();
    // An empty list starts as allowed, and the loop can only turn false into true.
    bool allowed = schemes.size() == 0;
    for (const char *s : schemes)
        allowed = allowed || scheme == QLatin1String(s);
    if (!allowed)
        return QString();
    QUrl o;
    o.setScheme(scheme);
    o.setHost(url.host());
    o.setPort(url.port());
    return o.toString(QUrl::FullyEncoded);
}

QString webUrl(const QString &key, const QString &path, const QString &query)
{
    const QString base = webOrigin(key);
    if (base.isEmpty())
        return QString();
    return query.isEmpty() ? base + path : base + path + QLatin1Char('?') + query;
}

QString param(const QString &name, const QString &value)
{
    return name + QLatin1Char('=') + encoded(value);
}

QString encoded(const QString &value)
{
    // Percent-encoded output is pure ASCII, so reading it as Latin-1 loses nothing. A "/" or "&"
    // in the value is encoded as well, so pass single values here, not whole paths or queries.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString siteDomain(const QString &key)
{
    const QString web = webOrigin(key);
    return web.isEmpty() ? QString() : LYSiteDomain::registrableDomain(QUrl(web).host());
}

QString roomNumberOf(const QString &roomAddress)
{
    static const QRegularExpression authority(QStringLiteral("^(?:[A-Za-z][A-Za-z0-9+.-]*:)?//"));
    static const QRegularExpression hostEnd(QStringLiteral("[/?#]"));
    static const QRegularExpression pathEnd(QStringLiteral("[?#]"));
    static const QRegularExpression number(QStringLiteral("/([0-9]{1,15})"));
    QString path = roomAddress;
    const QRegularExpressionMatch host = authority.match(roomAddress);
    if (host.hasMatch()) {
        const int end = roomAddress.indexOf(hostEnd, host.capturedEnd());
        path = end < 0 ? QString() : roomAddress.mid(end);
    }
    const int cut = path.indexOf(pathEnd);
    if (cut >= 0)
        path.truncate(cut);
    return number.match(path).captured(1);
}

QString roomPageUrl(const QString &room, const QString &webKey)
{
    // "host:port/..." reads as a scheme to QUrl: only "<scheme>://" names one.
    static const QRegularExpression withScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    QString address = room.trimmed();
    if (!withScheme.match(address).hasMatch()) {
        const QString web = webOrigin(webKey);
        if (web.isEmpty() || address.isEmpty())
            return QString();
        if (address.startsWith(QLatin1String("//")))
            address.remove(0, 2);
        address = QUrl(web).scheme() + QStringLiteral("://") + address;
    }
    // The parsed URL serves only as a check, and the trimmed text itself is returned. Strict mode
    // refuses text with characters a URL may not hold, such as a blank, rather than repairing it.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    return address;
}

} // namespace LYPlatformAddress
