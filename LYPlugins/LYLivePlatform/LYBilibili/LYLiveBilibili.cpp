/*
 * This fits the platform into the shared LYLive base: the constructor registers the addresses and
 * sets the platform's names and icon, and loadChannel opens the channel dialog from the live data.
 */
#include "LYLiveBilibili.h"

#include "BilibiliWeb.h"
#include "LYLivePluginExports.h"

namespace Rara {

LYLiveBilibili::LYLiveBilibili(LYLiveCallback *host)
    : LYLive(host)
{
    // The plug-in's addresses are known from its first object on.
    BilibiliWeb::registerAddresses();
    setPlatform(QStringLiteral("bilibili"), QStringLiteral("哔哩哔哩"), QStringLiteral("icon_LiveBilibili.png"));
}

LYLiveBilibili::~LYLiveBilibili() = default;

bool LYLiveBilibili::loadChannel(BilibiliLiveChannel *dialog, const QString &liveData, const QString &cookie)
{
    Q_UNUSED(cookie)
    const QString roomUrl = LYResolveJson::instance()->getString(liveData, QStringLiteral("roomUrl"));
    // The id is derived from the room address in the live data, and the dialog's own result is
    // returned.
    return dialog->initRtmpType(BilibiliLiveChannel::roomIdOf(roomUrl));
}

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLiveBilibili)
