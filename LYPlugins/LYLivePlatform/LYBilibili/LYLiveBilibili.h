#pragma once

#include "BilibiliDM.h"
#include "BilibiliInfo.h"
#include "BilibiliLiveChannel.h"
#include "BilibiliLogin.h"
#include "LYLive.h"

namespace Rara {

// The Bilibili plug-in's interface object: the chat receiver, the
// room-figures worker and the web login (with its live start) it owns, and a
// channel dialog for each channel-setting call.
class LYLiveBilibili : public LYLive<BilibiliDM, BilibiliInfo, BilibiliLogin, BilibiliLiveChannel>
{
    Q_OBJECT
public:
    explicit LYLiveBilibili(LYLiveCallback *host);
    ~LYLiveBilibili() override;

protected:
    // The dialog loads by the room's id on the live site, without the cookie.
    bool loadChannel(BilibiliLiveChannel *dialog, const QString &liveData, const QString &cookie) override;
};

} // namespace Rara
