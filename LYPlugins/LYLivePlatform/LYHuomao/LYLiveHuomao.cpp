#include "LYLiveHuomao.h"

#include "HuomaoWebAddress.h"
#include "LYLivePluginExports.h"

namespace Rara {

LYLiveHuomao::LYLiveHuomao(LYLiveCallback *host) : LYLive(host)
{
    // The plug-in's addresses are known from its first object on.
    HuomaoWebAddress::registerAddresses();
    setPlatform(QStringLiteral("huomao"), QStringLiteral("火猫"), QStringLiteral("icon_huomao.png"));
}

bool LYLiveHuomao::loadChannel(HuomaoLiveChannel *dialog, const QString &liveData, const QString &cookie)
{
    Q_UNUSED(liveData)
    return dialog->initRtmpType(HuomaoWebAddress::roomSettingsUrl(), cookie);
}

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLiveHuomao)
