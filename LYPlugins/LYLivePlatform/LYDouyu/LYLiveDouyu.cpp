#include "LYLiveDouyu.h"

#include "LYLivePluginExports.h"

namespace Rara {

LYLiveDouyu::LYLiveDouyu(LYLiveCallback *host)
    : LYLive(host)
{
    setPlatform(QStringLiteral("douyu"), QStringLiteral("斗鱼"), QStringLiteral("icon_LiveDouyu.png"));
}

LYLiveDouyu::~LYLiveDouyu() = default;

QStringList LYLiveDouyu::comparisonKeys() const
{
    return {QStringLiteral("roomName"), QStringLiteral("rtmpType"), QStringLiteral("categoryId"),
            QStringLiteral("cateId")};
}

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLiveDouyu)
