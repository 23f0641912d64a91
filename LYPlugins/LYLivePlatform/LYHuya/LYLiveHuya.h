#pragma once

#include "HuyaDM.h"
#include "HuyaInfo.h"
#include "HuyaLiveChannel.h"
#include "HuyaLogin.h"
#include "LYLive.h"

namespace Rara {

// The Huya plug-in's interface object: chat receiver, room figures, login
// and channel dialogs of the platform behind the host's contract.
class LYLiveHuya : public LYLive<HuyaDM, HuyaInfo, HuyaLogin, HuyaLiveChannel>
{
    Q_OBJECT
public:
    explicit LYLiveHuya(LYLiveCallback *host);

protected:
    // The dialog loads the user centre's game information with the cookie.
    bool loadChannel(HuyaLiveChannel *dialog, const QString &liveData, const QString &cookie) override;
};

} // namespace Rara
