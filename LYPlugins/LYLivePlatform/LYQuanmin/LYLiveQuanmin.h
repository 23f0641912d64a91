#pragma once

#include "LYLive.h"
#include "QuanminDM.h"
#include "QuanminInfo.h"
#include "QuanminLiveChannel.h"
#include "QuanminLogin.h"

namespace Rara {

// The Quanmin plug-in's interface object: chat receiver, room figures, login
// and channel dialogs of the platform behind the host's contract.
class LYLiveQuanmin : public LYLive<QuanminDM, QuanminInfo, QuanminLogin, QuanminLiveChannel>
{
    Q_OBJECT
public:
    explicit LYLiveQuanmin(LYLiveCallback *host);

};

} // namespace Rara
