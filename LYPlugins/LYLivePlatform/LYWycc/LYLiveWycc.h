#pragma once

#include "LYLive.h"
#include "WyccDM.h"
#include "WyccLogin.h"

namespace Rara {

// The CC plug-in's interface object: the chat receiver, which also reports
// the room figures, and the login dialog with its live start; no figures
// worker and no channel dialog.
class LYLiveWycc : public LYLive<WyccDM, void, WyccLogin, void>
{
    Q_OBJECT
public:
    explicit LYLiveWycc(LYLiveCallback *host);

protected:
    QStringList comparisonKeys() const override { return {}; }
    // The receiver's room figures go to the host with the room of the start.
    WyccDM *newReceiver() override;
};

} // namespace Rara
