/*
 * Takes Qt's interface list and returns at the first entry without the loopback flag, so the
 * list's order decides which address is reported.
 */
#include "platform/LYAdapterAddress.h"

namespace Rara {

QString LYAdapterAddress::machine()
{
    return fromInterfaces(QNetworkInterface::allInterfaces());
}

QString LYAdapterAddress::fromInterfaces(const QList<QNetworkInterface> &interfaces)
{
    for (const QNetworkInterface &i : interfaces) {
        if (!i.flags().testFlag(QNetworkInterface::IsLoopBack))
            return i.hardwareAddress();
    }
    return QStringLiteral("00:00:00:00:00:00");
}

} // namespace Rara
