#pragma once

#include "InkeDM.h"
#include "InkeInfo.h"
#include "InkeLiveChannel.h"
#include "InkeLogin.h"
#include "LYLive.h"

namespace Rara {

// The Inke plug-in's interface object: chat receiver, room figures, login
// and title dialogs of the platform behind the host's contract.
class LYLiveInke : public LYLive<InkeDM, InkeInfo, InkeLogin, InkeLiveChannel>
{
    Q_OBJECT
public:
    explicit LYLiveInke(LYLiveCallback *host);

protected:
    QStringList comparisonKeys() const override;
    // The dialog needs nothing loaded.
    bool loadChannel(InkeLiveChannel *dialog, const QString &liveData, const QString &cookie) override;
    // A closed dialog leads to nothing, an unchanged title closes it, any
    // other title is sent in the orientation the main program set.
    void handleChannelChoice(InkeLiveChannel *dialog, const QString &setting, const QString &cookie,
                             QString &channelSetting) override;
};

} // namespace Rara
