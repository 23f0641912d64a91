#pragma once

#include "LYLive.h"
#include "PandaDM.h"
#include "PandaInfo.h"
#include "PandaLiveChannel.h"
#include "PandaLogin.h"

namespace Rara {

// The Panda plug-in's interface object: chat receiver, room figures, login
// and channel dialogs of the platform behind the host's contract.
class LYLivePanda : public LYLive<PandaDM, PandaInfo, PandaLogin, PandaLiveChannel>
{
    Q_OBJECT
public:
    explicit LYLivePanda(LYLiveCallback *host);

protected:
    // The dialog loads with the cookie alone.
    bool loadChannel(PandaLiveChannel *dialog, const QString &liveData, const QString &cookie) override;
};

} // namespace Rara
