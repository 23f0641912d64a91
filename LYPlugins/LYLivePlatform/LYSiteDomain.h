#pragma once

#include <QString>

// Which hosts belong to a platform's own site: those under the registrable
// domain ("douyu.com" for "passport.douyu.com") of the configured host. Login
// dialogs take cookies, and dialogs send the login cookie, only there.
class LYSiteDomain
{
public:
    // The registrable domain of host: its public suffix and one label more.
    // A suffix the list does not know counts as its last label; an IP
    // address or a single label stands for itself; empty for an empty host.
    static QString registrableDomain(const QString &host);

    // True when host (or a cookie's domain, with or without its leading dot)
    // is the registrable domain or lies under it. Never for an empty domain;
    // an address has nothing under it.
    static bool belongsTo(const QString &hostOrCookieDomain, const QString &registrable);
};
