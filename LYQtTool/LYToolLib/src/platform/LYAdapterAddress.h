#pragma once

#include "LYToolLibGlobal.h"

#include <QList>
#include <QNetworkInterface>
#include <QString>

namespace Rara {

// The machine's network hardware address, as the first adapter shows it.
class LYTOOLLIB_EXPORT LYAdapterAddress
{
public:
    // From the machine's own interface list.
    static QString machine();
    // The hardware address of the first interface that is not a loopback
    // (this system lists its loopback first, where it is no adapter), in
    // whatever kind or state; empty when it has none. Six zero pairs when
    // there is no such interface.
    static QString fromInterfaces(const QList<QNetworkInterface> &interfaces);
};

} // namespace Rara
