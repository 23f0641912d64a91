#pragma once

#include "LYLive.h"
#include "ZhanqiDM.h"
#include "ZhanqiInfo.h"
#include "ZhanqiLiveChannel.h"
#include "ZhanqiLogin.h"

namespace Rara {

// The Zhanqi plug-in's interface object: chat receiver, room figures, login
// and channel dialogs of the platform behind the host's contract.
class LYLiveZhanqi : public LYLive<ZhanqiDM, ZhanqiInfo, ZhanqiLogin, ZhanqiLiveChannel>
{
    Q_OBJECT
public:
    explicit LYLiveZhanqi(LYLiveCallback *host);

protected:
    // A channel choice equal to what the dialog loaded on these is not sent.
    QStringList comparisonKeys() const override;
};

} // namespace Rara
