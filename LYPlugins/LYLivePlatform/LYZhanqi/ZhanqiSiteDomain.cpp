/*
 * Reduces the configured web host's origin to its registrable domain, or to nothing without an
 * origin.
 */
#include "ZhanqiSiteDomain.h"

#include "LYSiteDomain.h"
#include "ZhanqiWebHost.h"

#include <QUrl>

QString ZhanqiSiteDomain::ofWebHost()
{
    const QString origin = ZhanqiWebHost::origin();
    if (origin.isEmpty())
        return QString();
    return LYSiteDomain::registrableDomain(QUrl(origin).host());
}
