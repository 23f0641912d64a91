#pragma once

#include "LYLiveStartWorker.h"
#include "LongzhuLiveStart.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// The live-start worker: each startLive runs one live start on this thread
// and hands its live-start record to the callback, on this thread; a start
// that the user ends by closing the channel dialog hands nothing. A start
// asked for while one runs (also while its channel dialog is open) follows
// it, with its own values; the caller never waits.
class LongzhuLive : public Rara::LYLiveStartWorker
{
public:
    // Runs the channel dialog on the thread that owns this worker (the
    // host's) and gives its choice; see LongzhuLiveStart::AskChoice.
    using ChannelDialog = LongzhuLiveStart::AskChoice;

    LongzhuLive(std::function<void(QString)> callback, ChannelDialog channelDialog);
    // Drops starts not yet begun and waits for a running one; a channel
    // dialog it waits for counts as closed.
    ~LongzhuLive() override;

    void startLive(QString cookie, QString roomName, QString rtmpType);

    // For tests: the pauses before the setting is posted and before the page
    // is read again.
    void setPauses(int beforeSetMs, int beforeReadMs);

protected:
    QString runJob(const QStringList &arguments) override;

private:
    ChannelDialog m_channelDialog;
    std::atomic<int> m_beforeSetMs{LongzhuLiveStart::kBeforeSetMs};
    std::atomic<int> m_beforeReadMs{LongzhuLiveStart::kBeforeReadMs};
};
