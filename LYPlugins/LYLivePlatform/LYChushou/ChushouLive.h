#pragma once

#include "ChushouLiveStart.h"
#include "LYJobThread.h"

#include <QString>

#include <atomic>
#include <functional>

// The live-start worker: each startLive is one live start on this thread.
// When it needs the channel choice it has the chooser run on the thread that
// owns the worker (the host's, where dialogs live) and waits for it; a start
// asked for meanwhile waits in line instead of blocking the host's thread.
// A live start ends with one live-start record handed to the callback, on
// this thread, unless the user closed the channel dialog: then nothing.
//
// Deleting the worker ends a wait for the chooser as if the dialog had been
// closed, and waits for the running job.
class ChushouLive : public Rara::LYJobThread
{
public:
    using Callback = std::function<void(QString)>;
    // Runs on the owner's thread; must not reach the worker.
    using Chooser = ChushouLiveStart::AskChoice;

    ChushouLive(Callback callback, Chooser chooser);
    ~ChushouLive() override;

    void startLive(QString cookie, QString roomName, QString rtmpType);

    // The pause before each post (tests make it short).
    void setPause(int ms) { m_pauseMs = ms; }

private:
    Callback m_callback;
    Chooser m_chooser;
    std::atomic<int> m_pauseMs{ChushouLiveStart::kPauseMs};
};
