/*
 * Reduces a host to its registrable domain and tests whether another host lies under it. Both
 * functions normalise their input first, so letter case, outer dots and IPv6 brackets make no
 * difference.
 */
#include "LYSiteDomain.h"

#include <QHostAddress>
#include <QUrl>

namespace {

QString normalised(QString host)
{
    host = host.trimmed().toLower();
    while (host.startsWith(QLatin1Char('.')))
        host.remove(0, 1);
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return host;
}

// Expects a host from normalised(), with the brackets of an IPv6 literal already gone.
bool isAddress(const QString &host)
{
    return !QHostAddress(host).isNull();
}

} // namespace

QString LYSiteDomain::registrableDomain(const QString &host)
{
    const QString h = normalised(host);
    if (h.isEmpty() || isAddress(h) || !h.contains(QLatin1Char('.')))
        return h;
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(h);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    // The public suffix (".tv", ".com.cn"); empty for one the list does not know.
    QString suffix = u.topLevelDomain(QUrl::FullyDecoded).toLower();
    QT_WARNING_POP
    if (suffix.isEmpty() || !h.endsWith(suffix))
        suffix = h.mid(h.lastIndexOf(QLatin1Char('.')));
    if (suffix.size() >= h.size())
        return h;
    // For "passport.douyu.com" with the suffix ".com", "passport.douyu" is left; its last label
    // "douyu" plus the suffix gives "douyu.com".
    const QString label = h.left(h.size() - suffix.size()).section(QLatin1Char('.'), -1);
    return label.isEmpty() ? h : label + suffix;
}

bool LYSiteDomain::belongsTo(const QString &hostOrCookieDomain, const QString &registrable)
{
    const QString d = normalised(hostOrCookieDomain);
    const QString r = normalised(registrable);
    if (d.isEmpty() || r.isEmpty())
        return false;
    if (d == r)
        return true;
    return !isAddress(r) && d.endsWith(QLatin1Char('.') + r);
}
