#include "LYLiveQuanmin.h"

#include "LYLivePluginExports.h"
#include "QuanminWebAddress.h"

namespace Rara {

LYLiveQuanmin::LYLiveQuanmin(LYLiveCallback *host) : LYLive(host)
{
    // The plug-in's addresses are known from its first object on.
    QuanminWebAddress::registerAddresses();
    setPlatform(QStringLiteral("quanmin"), QStringLiteral("全民"), QStringLiteral("icon_LiveQuanmin.png"));
}

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLiveQuanmin)
