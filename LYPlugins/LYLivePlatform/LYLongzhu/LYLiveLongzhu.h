#pragma once

#include "LYLive.h"
#include "LongzhuDM.h"
#include "LongzhuInfo.h"
#include "LongzhuLiveChannel.h"
#include "LongzhuLogin.h"

namespace Rara {

// The Longzhu plug-in's interface object: chat receiver, room figures, login
// and channel dialogs of the platform behind the host's contract. The
// channel dialog's choice is written into the host's channel-setting text.
class LYLiveLongzhu : public LYLive<LongzhuDM, LongzhuInfo, LongzhuLogin, LongzhuLiveChannel>
{
    Q_OBJECT
public:
    explicit LYLiveLongzhu(LYLiveCallback *host);

    // A value of the live data: at its top level, as the host may write it,
    // else in the "extra" of the live-start record this plug-in reported.
    static QString liveDataValue(const QString &liveData, const QString &key);

protected:
    // The room's settings page with the live data's room, title and category.
    bool loadChannel(LongzhuLiveChannel *dialog, const QString &liveData, const QString &cookie) override;
    // A choice made (not a closed dialog) goes into channelSetting.
    void handleChannelChoice(LongzhuLiveChannel *dialog, const QString &setting, const QString &cookie,
                             QString &channelSetting) override;
};

} // namespace Rara
