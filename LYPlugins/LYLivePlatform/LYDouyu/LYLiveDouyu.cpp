/*
 * Gives the Douyu plug-in's interface object its identity: construction registers the service
 * addresses and sets the platform's id, display name, icon and trace name, while the rest of the
 * behaviour comes from the LYLive template.
 */
#include "LYLiveDouyu.h"

#include "DouyuWebAddress.h"
#include "LYLivePluginExports.h"

namespace Rara {

LYLiveDouyu::LYLiveDouyu(LYLiveCallback *host)
    : LYLive(host)
{
    // The plug-in's addresses are known from its first object on.
    DouyuWebAddress::registerAddresses();
    setPlatform(QStringLiteral("douyu"), QStringLiteral("斗鱼"), QStringLiteral("icon_LiveDouyu.png"));
    setTraceName(QStringLiteral("LYLiveDouyu"));
}

LYLiveDouyu::~LYLiveDouyu() = default;

QStringList LYLiveDouyu::comparisonKeys() const
{
    return {QStringLiteral("roomName"), QStringLiteral("rtmpType"), QStringLiteral("categoryId"),
            QStringLiteral("cateId")};
}

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLiveDouyu)
