#pragma once

#include "DouyuDM.h"
#include "DouyuInfo.h"
#include "DouyuLiveChannel.h"
#include "DouyuLogin.h"
#include "LYLive.h"

namespace Rara {

// The Douyu plug-in's interface object: the chat receiver, the room-figures
// worker and the web login (with its live start) it owns, and a channel
// dialog for each channel-setting call.
class LYLiveDouyu : public LYLive<DouyuDM, DouyuInfo, DouyuLogin, DouyuLiveChannel>
{
    Q_OBJECT
public:
    explicit LYLiveDouyu(LYLiveCallback *host);
    ~LYLiveDouyu() override;

protected:
    // Title, then the child, column and tag of the category.
    QStringList comparisonKeys() const override;
};

} // namespace Rara
