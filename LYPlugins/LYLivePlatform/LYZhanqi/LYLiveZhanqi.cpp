#include "LYLiveZhanqi.h"

#include "LYLivePluginExports.h"

namespace Rara {

LYLiveZhanqi::LYLiveZhanqi(LYLiveCallback *host) : LYLive(host)
{
    setPlatform(QStringLiteral("zhanqi"), QStringLiteral("战旗"), QStringLiteral("icon_LiveZhanqi.png"));
}

QStringList LYLiveZhanqi::comparisonKeys() const
{
    return {QStringLiteral("roomName"), QStringLiteral("parentId"), QStringLiteral("id")};
}

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLiveZhanqi)
