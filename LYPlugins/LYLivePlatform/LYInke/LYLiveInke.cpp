/*
 * Ties the Inke classes to the generic plug-in base and exports the result. The constructor
 * registers the addresses and names the platform; afterwards the title in "roomName" decides
 * whether a dialog's choice is dropped, closes the dialog or is sent.
 */
#include "LYLiveInke.h"

#include "InkeWebAddress.h"
#include "InkeWebApi.h"
#include "LYLivePluginExports.h"

namespace Rara {

LYLiveInke::LYLiveInke(LYLiveCallback *host) : LYLive(host)
{
    // The plug-in's addresses are known from its first object on.
    InkeWebAddress::registerAddresses();
    setPlatform(QStringLiteral("inke"), QStringLiteral("映客"), QStringLiteral("icon_LiveInke.png"));
}

QStringList LYLiveInke::comparisonKeys() const
{
    return {QStringLiteral("roomName")};
}

bool LYLiveInke::loadChannel(InkeLiveChannel *dialog, const QString &liveData, const QString &cookie)
{
    Q_UNUSED(liveData)
    Q_UNUSED(cookie)
    return dialog->initRtmpType();
}

void LYLiveInke::handleChannelChoice(InkeLiveChannel *dialog, const QString &setting, const QString &cookie,
                                     QString &channelSetting)
{
    Q_UNUSED(channelSetting)
    qDebug().noquote() << setting;
    LYResolveJson *json = LYResolveJson::instance();
    const QString title = json->getString(setting, QStringLiteral("roomName"));
    // The title field doubles as the close signal, so it is tested before the comparison, which
    // would take it for a changed title.
    if (title == QLatin1String("LYClose"))
        return;
    if (title == json->getString(dialog->loadedSetting(), QStringLiteral("roomName"))) {
        qDebug().noquote() << QStringLiteral("------------------no different-----------");
        dialog->close();
        return;
    }
    // The orientation setting is read only now, when a changed title is really being sent.
    dialog->setLiveInfo(setting, cookie, InkeWebApi::videoVH());
}

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLiveInke)
