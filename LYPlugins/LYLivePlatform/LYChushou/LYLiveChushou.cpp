#include "LYLiveChushou.h"

#include "ChushouWebAddress.h"
#include "LYLiveDataRecord.h"
#include "LYLivePluginExports.h"
#include "LYSessionLog.h"

namespace Rara {

namespace {

const QString kRoomName = QStringLiteral("roomName");
const QString kRtmpType = QStringLiteral("rtmpType");

// A value of the live data, at its top or, for this plug-in's own records,
// in its "extra".
QString liveDataValue(const QString &liveData, const QString &key)
{
    LYResolveJson *json = LYResolveJson::instance();
    const QString top = json->getString(liveData, key);
    if (!top.isEmpty())
        return top;
    return json->getString(json->getObject(liveData, QStringLiteral("extra")), key);
}

} // namespace

LYLiveChushou::LYLiveChushou(LYLiveCallback *host)
    // The login goes first: it waits for its live start, which may be
    // asking for the channel choice.
    : LYLive(host, kDefaultSetUpOrder, {{LYLivePart::Login, LYLivePart::Receiver, LYLivePart::Info}})
{
    // The plug-in's addresses are known from its first object on.
    ChushouWebAddress::registerAddresses();
    setPlatform(QStringLiteral("chushou"), QStringLiteral("触手"), QStringLiteral("icon_chushou.png"));
}

bool LYLiveChushou::loadChannel(ChushouLiveChannel *dialog, const QString &liveData, const QString &cookie)
{
    const QString roomName = liveDataValue(liveData, kRoomName);
    const QString rtmpType = liveDataValue(liveData, kRtmpType);
    LY_SLOG << QStringLiteral("channel setting: %1 / %2").arg(roomName, rtmpType);
    dialog->setChannelData(roomName, rtmpType);
    return dialog->initRtmpType(ChushouWebAddress::anchorPageUrl(), cookie);
}

void LYLiveChushou::handleChannelChoice(ChushouLiveChannel *dialog, const QString &setting, const QString &cookie,
                                        QString &channelSetting)
{
    Q_UNUSED(cookie)
    LY_SLOG << setting;
    LYResolveJson *json = LYResolveJson::instance();
    const QString rtmpType = json->getString(setting, kRtmpType);
    if (rtmpType == QLatin1String("LYClose"))
        return;
    channelSetting = LYLiveDataRecord::channelChoice(json->getString(setting, kRoomName), rtmpType);
    dialog->close();
}

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLiveChushou)
