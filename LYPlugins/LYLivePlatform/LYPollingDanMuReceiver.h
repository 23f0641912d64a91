#pragma once

#include "LYDanMuReceiver.h"

#include <QString>

#include <atomic>

namespace Rara {

// The life cycle of a chat receiver that polls the platform over HTTP; a
// platform gives its turns.
//
// startDanMu (owning thread) reports "准备连接弹幕~", opens a session and
// queues the poll loop, then returns. The loop, on the receiver's thread,
// reports "准备连接服务器~", calls beginPolling() once, then pollTurn() and
// the pause, turn after turn, for as long as its session lasts; while the
// host lags (see LYDanMuReceiver) the next turn waits for it. Each turn
// is handed the cursor the last one gave back (a failed, empty or unreadable
// poll gives back the one it got, so old items are not shown again).
//
// stopDanMu ends the session first, wakes a pause under way and reports
// "准备退出服务器~" and "退出服务器成功~"; nothing of a stopped chat reaches
// the host afterwards, not even the records of a poll that ends after the
// stop, as long as the platform reports with its session
// (report(session, ...)). Neither waits for a request under way: the end
// of the session ends it, and a new start's loop begins once the old one has
// seen its end.
class LYPollingDanMuReceiver : public LYDanMuReceiver
{
    Q_OBJECT
public:
    // pauseMs: the pause after every turn. keepCursor: a start takes up the
    // cursor the last chat left instead of initialCursor().
    LYPollingDanMuReceiver(int pauseMs, bool keepCursor);
    ~LYPollingDanMuReceiver() override;


    int pollPause() const { return m_pauseMs.load(); }
    void setPollPause(int ms) { m_pauseMs = ms; }

protected:
    void startChat(const QString &room) override;
    void stopChat() override;

    // Receiver's thread, once at the start of each chat, before its first
    // turn: find the room, ...
    virtual void beginPolling(quint64 session, const QString &room)
    {
        Q_UNUSED(session)
        Q_UNUSED(room)
    }
    // Receiver's thread: one turn of the platform's poll machine (turn 0 is
    // the first of this chat). Returns the cursor for the next turn.
    virtual QString pollTurn(quint64 session, int turn, const QString &cursor) = 0;
    // The cursor of a chat that does not take up the last one.
    virtual QString initialCursor() const { return QString(); }

    // Ends the session, wakes the pause, drops queued loops and waits for a
    // running one. A platform calls it first thing in its destructor.
    void shutDown();

private:
    void pollLoop(quint64 session, const QString &room);

    const bool m_keepCursor;
    std::atomic<int> m_pauseMs;
    // Receiver's thread only.
    QString m_cursor;
    bool m_hasCursor = false;
};

} // namespace Rara
