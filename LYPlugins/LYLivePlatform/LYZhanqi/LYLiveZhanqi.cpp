#include "LYLiveZhanqi.h"

#include "LYLivePluginExports.h"
#include "ZhanqiWebHost.h"

namespace Rara {

LYLiveZhanqi::LYLiveZhanqi(LYLiveCallback *host) : LYLive(host)
{
    // The plug-in's addresses are known from its first object on.
    ZhanqiWebHost::registerAddresses();
    setPlatform(QStringLiteral("zhanqi"), QStringLiteral("战旗"), QStringLiteral("icon_LiveZhanqi.png"));
}

QStringList LYLiveZhanqi::comparisonKeys() const
{
    return {QStringLiteral("roomName"), QStringLiteral("parentId"), QStringLiteral("id")};
}

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLiveZhanqi)
