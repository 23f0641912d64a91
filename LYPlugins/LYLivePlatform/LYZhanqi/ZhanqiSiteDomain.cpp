#include "ZhanqiSiteDomain.h"

#include "ZhanqiWebHost.h"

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

bool isAddress(const QString &host)
{
    return !QHostAddress(host).isNull();
}

} // namespace

QString ZhanqiSiteDomain::registrableDomain(const QString &host)
{
    const QString h = normalised(host);
    if (h.isEmpty() || isAddress(h))
        return h;
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(h);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QString suffix = u.topLevelDomain(QUrl::FullyDecoded).toLower(); // ".tv", ".com.cn"
    QT_WARNING_POP
    if (suffix.isEmpty() || suffix.size() >= h.size() || !h.endsWith(suffix))
        return h;
    const QString label = h.left(h.size() - suffix.size()).section(QLatin1Char('.'), -1);
    return label.isEmpty() ? h : label + suffix;
}

bool ZhanqiSiteDomain::belongsTo(const QString &hostOrCookieDomain, const QString &registrable)
{
    const QString d = normalised(hostOrCookieDomain);
    const QString r = normalised(registrable);
    if (d.isEmpty() || r.isEmpty())
        return false;
    if (d == r)
        return true;
    // An address has no parent domain to lie under.
    return !isAddress(r) && d.endsWith(QLatin1Char('.') + r);
}

QString ZhanqiSiteDomain::ofWebHost()
{
    const QString origin = ZhanqiWebHost::origin();
    if (origin.isEmpty())
        return QString();
    return registrableDomain(QUrl(origin).host());
}
