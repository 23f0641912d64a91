/*
 * Sets up the CC plug-in's interface object: it registers the web addresses, names the platform
 * and passes each receiver's room figures on to the host.
 */
#include "LYLiveWycc.h"

#include "LYLivePluginExports.h"
#include "WyccWebAddress.h"

namespace Rara {

LYLiveWycc::LYLiveWycc(LYLiveCallback *host) : LYLive(host)
{
    // The plug-in's addresses are known from its first object on.
    WyccWebAddress::registerAddresses();
    setPlatform(QStringLiteral("wycc"), QStringLiteral("网易CC"), QStringLiteral("icon_wycc.png"));
}

WyccDM *LYLiveWycc::newReceiver()
{
    auto *receiver = new WyccDM();
    // Direct: the host is called on the emitting thread, with the room() of that moment.
    QObject::connect(receiver, &WyccDM::receiveInfo, this, [this](QString info) {
        if (host)
            host->recvRoomInfo(room(), info);
    }, Qt::DirectConnection);
    return receiver;
}

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLiveWycc)
