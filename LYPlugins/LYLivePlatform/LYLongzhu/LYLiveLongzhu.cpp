/*
 * Carries the channel choice between the host's JSON texts and the channel dialog. loadChannel()
 * takes room, title and push type from the live data, fills the dialog and then hands it the
 * settings address; handleChannelChoice() writes the chosen title and type back into the host's
 * channel setting. The exports at the end create and delete the object for the host.
 */
#include "LYLiveLongzhu.h"

#include "LYLivePluginExports.h"
#include "LYSessionLog.h"
#include "LongzhuWebAddress.h"

namespace Rara {

LYLiveLongzhu::LYLiveLongzhu(LYLiveCallback *host)
    : LYLive(host, {{LYLivePart::Receiver, LYLivePart::Info, LYLivePart::Login}})
{
    // The plug-in's addresses are known from its first object on.
    LongzhuWebAddress::registerAddresses();
    setPlatform(QStringLiteral("longzhu"), QStringLiteral("龙珠"), QStringLiteral("icon_LiveLongzhu.png"));
}

QString LYLiveLongzhu::liveDataValue(const QString &liveData, const QString &key)
{
    LYResolveJson *json = LYResolveJson::instance();
    const QString top = json->getString(liveData, key);
    // An empty value counts as absent: "roomId" as "" at the top and "7" in "extra" gives "7".
    if (!top.isEmpty())
        return top;
    return json->getString(json->getObject(liveData, QStringLiteral("extra")), key);
}

bool LYLiveLongzhu::loadChannel(LongzhuLiveChannel *dialog, const QString &liveData, const QString &cookie)
{
    const QString roomId = liveDataValue(liveData, QStringLiteral("roomId"));
    LY_SLOG << "channel: room" << roomId;
    dialog->setChannelData(liveDataValue(liveData, QStringLiteral("roomName")),
                           liveDataValue(liveData, QStringLiteral("rtmpType")));
    return dialog->initRtmpType(LongzhuWebAddress::settingsUrl(roomId), cookie);
}

void LYLiveLongzhu::handleChannelChoice(LongzhuLiveChannel *dialog, const QString &setting, const QString &cookie,
                                        QString &channelSetting)
{
    Q_UNUSED(cookie)
    LYResolveJson *json = LYResolveJson::instance();
    const QString rtmpType = json->getString(setting, QStringLiteral("rtmpType"));
    // "LYClose" stands for a dialog closed without a choice; returning here leaves channelSetting
    // as it was passed in.
    if (rtmpType == QLatin1String("LYClose"))
        return;
    json->setString(channelSetting, QStringLiteral("rtmpType"), rtmpType);
    json->setString(channelSetting, QStringLiteral("roomName"), json->getString(setting, QStringLiteral("roomName")));
    dialog->close();
}

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLiveLongzhu)
