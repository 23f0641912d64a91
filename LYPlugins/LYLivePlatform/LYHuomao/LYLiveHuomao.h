#pragma once

#include "HuomaoDM.h"
#include "HuomaoInfo.h"
#include "HuomaoLiveChannel.h"
#include "HuomaoLogin.h"
#include "LYLive.h"

namespace Rara {

// The Huomao plug-in's interface object: the chat receiver (the CC chat
// page with the platform word "huomao"), room figures, login and channel
// dialogs behind the host's contract. The receiver's own room figures stay
// unused: the figures come from the channel API only.
class LYLiveHuomao : public LYLive<HuomaoDM, HuomaoInfo, HuomaoLogin, HuomaoLiveChannel>
{
    Q_OBJECT
public:
    explicit LYLiveHuomao(LYLiveCallback *host);

protected:
    // The dialog loads the streamer's room-settings page with the cookie.
    bool loadChannel(HuomaoLiveChannel *dialog, const QString &liveData, const QString &cookie) override;
};

} // namespace Rara
