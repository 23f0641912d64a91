#pragma once

#include "ChushouDM.h"
#include "ChushouInfo.h"
#include "ChushouLiveChannel.h"
#include "ChushouLogin.h"
#include "LYLive.h"

namespace Rara {

// The Chushou plug-in's interface object: chat receiver, room figures, login
// and channel dialogs of the platform behind the host's contract. The
// channel dialog's choice is written into the host's channel-setting text.
class LYLiveChushou : public LYLive<ChushouDM, ChushouInfo, ChushouLogin, ChushouLiveChannel>
{
    Q_OBJECT
public:
    explicit LYLiveChushou(LYLiveCallback *host);

protected:
    // The dialog starts from the live data's title and category and reads
    // the anchor page with the cookie.
    bool loadChannel(ChushouLiveChannel *dialog, const QString &liveData, const QString &cookie) override;
    // A choice (not a close) becomes the host's channel setting
    // {"roomName", "rtmpType"}; the dialog closes.
    void handleChannelChoice(ChushouLiveChannel *dialog, const QString &setting, const QString &cookie,
                             QString &channelSetting) override;
};

} // namespace Rara
