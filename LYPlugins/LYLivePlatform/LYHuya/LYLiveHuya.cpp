/*
 * Sets up the platform's identity and addresses for the host and points the channel dialog at the
 * user centre's game list.
 */
#include "LYLiveHuya.h"

#include "HuyaWebAddress.h"
#include "LYLivePluginExports.h"

namespace Rara {

LYLiveHuya::LYLiveHuya(LYLiveCallback *host) : LYLive(host)
{
    // The plug-in's addresses are known from its first object on.
    HuyaWebAddress::registerAddresses();
    setPlatform(QStringLiteral("huya"), QStringLiteral("虎牙"), QStringLiteral("icon_LiveHuya.png"));
}

// The query is passed already encoded, as url() requires. Without a user-centre host the dialog
// gets an empty address.
bool LYLiveHuya::loadChannel(HuyaLiveChannel *dialog, const QString &liveData, const QString &cookie)
{
    Q_UNUSED(liveData)
    return dialog->initRtmpType(HuyaWebAddress::url(HuyaWebAddress::userCentreKey(), QStringLiteral("/index.php"),
                                                    QStringLiteral("m=ProfileSetting&do=ajaxGetGameInfoNew")),
                                cookie);
}

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLiveHuya)
