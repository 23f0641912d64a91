#pragma once

#include <QString>

// The platform's own site for the login and the channel dialog: the
// registrable domain of the configured web host (see LYSiteDomain).
class ZhanqiSiteDomain
{
public:
    // The registrable domain of the configured web host (services.ini
    // "zhanqi.web"); empty when none is configured.
    static QString ofWebHost();
};
