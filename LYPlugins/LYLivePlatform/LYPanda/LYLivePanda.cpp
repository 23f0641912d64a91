#include "LYLivePanda.h"

#include "LYLivePluginExports.h"
#include "PandaWebAddress.h"

namespace Rara {

LYLivePanda::LYLivePanda(LYLiveCallback *host) : LYLive(host)
{
    // The plug-in's addresses are known from its first object on.
    PandaWebAddress::registerAddresses();
    setPlatform(QStringLiteral("panda"), QStringLiteral("熊猫"), QStringLiteral("icon_LivePanda.png"));
}

bool LYLivePanda::loadChannel(PandaLiveChannel *dialog, const QString &liveData, const QString &cookie)
{
    Q_UNUSED(liveData)
    return dialog->initRtmpType(cookie);
}

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLivePanda)
