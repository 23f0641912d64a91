#pragma once

#include <QString>

// Which hosts belong to the platform's own site: those under the registrable
// domain ("zhanqi.tv" for "www.zhanqi.tv") of the configured web host. The
// login takes cookies, and the dialogs send the login cookie, only there.
class ZhanqiSiteDomain
{
public:
    // The registrable domain of host: its public suffix and one label more.
    // An IP address, or a host without a known suffix, stands for itself.
    // Empty for an empty host.
    static QString registrableDomain(const QString &host);

    // True when host (or a cookie's domain, with or without its leading dot)
    // is the registrable domain or lies under it. Never for an empty domain.
    static bool belongsTo(const QString &hostOrCookieDomain, const QString &registrable);

    // The registrable domain of the configured web host (services.ini
    // "zhanqi.web"); empty when none is configured.
    static QString ofWebHost();
};
