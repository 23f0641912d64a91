#pragma once

#include "LYDanMuRecord.h"
#include "LYGiftEntry.h"
#include "LYJobThread.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QTimer;

namespace Rara {

class LYGiftLoader;
class LYHostQueue;
class LYKeepAliveRule;

// What every chat receiver shares, whatever its transport: the signal the
// interface object listens to, the one way out to the host (LYHostQueue),
// status lines, the keep-alive clock, restarts with back-off, all kept on the
// thread that owns the receiver, a job queue on the receiver's own thread
// for the blocking work (look-ups, connects), and a stop after which nothing
// more is reported.
//
// The host's calls: startDanMu and stopDanMu are this class's own. Each
// first ends the open session for its reading thread (closeSession), then
// runs the platform's startChat or stopChat, then hands the host what was
// queued by then, in order: what the old session had read, then the call's
// own lines. A start lets the old session's records out before the new room
// is taken (sessionStarting()), so they reach the host under the room they
// were read for. Nothing reaches the host from inside the platform's code:
// the host may stop or delete the chat from any callback, also one made
// inside its own call, and the call then goes on only while the chat exists
// and no later call of the host's has come. A delete lets out what the
// session had read, as a stop does (with the stop's lines on a platform that
// says goodbye when deleted, stopForDelete()); a delete from inside a
// callback hands the host nothing more.
//
// A chat runs as a session: a subclass's startChat opens one (openSession)
// and closeSession ends it. Each session has its own id; work begun for a
// session (a queued job, a report or restart made on another thread) checks
// the id with isCurrent() and gives up or is dropped once a stop or a newer
// start came.
//
// A job that began while a session was open is asked to stop when that
// session ends: its blocking requests and pauses end at once, so a stop
// leaves nothing for the next start to wait behind.
//
// A host that falls behind slows the reading, never loses what was read:
// once LYHostQueue::kMaxQueued records wait for it, a reading thread takes
// nothing more from its connection (waitForHost(), or its transport's own
// wait) until the host has taken them down to LYHostQueue::kResumeAt or the
// session ends, whatever wakes it meanwhile. The keep-alive goes on
// meanwhile, and so do the receiver's other writes, as the keep-alive's rule
// (keepAliveRule()) lets them: held from when the reading waits with unread
// data filling the receive buffer until a keep-alive falls due once the
// reading has stopped waiting and kept up with the server; the rule also
// tells a watchdog that a silence is the wait's.
//
// A subclass whose jobs or callbacks use its own members calls stopAndJoin()
// (or its transport's equivalent) first thing in its own destructor.
class LYDanMuReceiver : public LYJobThread
{
    Q_OBJECT
public:
    // Restart back-off: the first automatic restart waits kFirstRestartDelayMs,
    // each further one twice as long up to kMaxRestartDelayMs; a chat that ran
    // kSteadyRunMs before it needed a restart starts from the first delay
    // again, and so does every start the host asks for.
    static constexpr int kFirstRestartDelayMs = 1000;
    static constexpr int kMaxRestartDelayMs = 30000;
    static constexpr int kSteadyRunMs = 60000;

    // keepAliveMs: the platform's keep-alive period. limitKey: a key of
    // services.ini [Limits] that replaces it (tests make it short there).
    explicit LYDanMuReceiver(int keepAliveMs, const QString &limitKey = QString());
    ~LYDanMuReceiver() override;

    // The host's calls, on the owning thread.
    void startDanMu(QString room);
    void stopDanMu();

    int keepAlivePeriod() const { return m_keepAliveMs; }
    void setKeepAlivePeriod(int ms);
    bool isKeepAliveActive() const;

    void setRestartDelays(int firstMs, int maxMs, int steadyRunMs = kSteadyRunMs);
    // What the next automatic restart would wait, as things stand.
    int nextRestartDelay() const { return m_nextRestartDelay; }
    // A restart is waiting out its back-off.
    bool isRestartPending() const;

    // True between openSession and closeSession; readable from any thread
    // (a polling loop's stop flag).
    bool isSessionOpen() const { return (m_session.load() & 1) != 0; }

    // Any thread: records wait for the first gift list (see LYHostQueue).
    bool isHoldingRecords() const;
    // Any thread: records wait to go out on the owning thread (held, behind
    // a held one, or not yet sent).
    int queuedRecords() const;
    // Any thread: the reading waits for the host to take what waits down
    // (see LYHostQueue).
    bool readingWaitsForHost() const;
    // Any thread: the first gift list is on its way (or not yet asked for)
    // and no table is held, so a gift that comes now waits.
    bool awaitsFirstGiftList() const;

signals:
    void receiveMsg(QString strTmp, int type);
    // Inside a start, once the old session's records are out and before the
    // new session's first line: the room the host started. A slot may
    // delete, stop or start the chat; the start then goes no further.
    void sessionStarting(QString room);

protected:
    // The platform's start and stop, run inside the host's calls: the open
    // session has ended for its reading thread when they are called, and
    // what they report goes out when they return.
    virtual void startChat(const QString &room) = 0;
    virtual void stopChat() = 0;

    // Owning thread. Opening while a session is open starts a new one.
    // Closing ends the session for its reading thread at once; what had been
    // queued for it still goes out, and what it writes later does not.
    quint64 openSession(const QString &room);
    void closeSession();
    // Owning thread, in a platform's constructor: its first gifts wait for
    // this loader's first table (see LYHostQueue).
    void waitForFirstGifts(LYGiftLoader &loader);
    // The way out: a platform hands it every message (write(),
    // writeKeeping()), and its record writer's sink and gift look-ups go
    // through it.
    LYHostQueue &hostQueue() { return *m_queue; }
    // A record writer's sink and gift look-up through the queue; they may be
    // made before it (in the constructor's member list).
    std::function<void(const QString &text, int kind)> hostQueueSink();
    std::function<LYGiftEntry(const QString &giftId)> hostQueueLookup();
    // Owning thread: room figures a record writer gave through the queue
    // (LYHostQueue::kRoomFigures), in their place among the records.
    virtual void roomFiguresReady(const QString &figures) { Q_UNUSED(figures) }
    // Any thread: the open session's id, 0 when none is open.
    quint64 currentSession() const;
    // Any thread: that session is open and no stop or start came since.
    bool isCurrent(quint64 session) const { return session != 0 && m_session.load() == session; }
    // The room the session was opened with; a restart starts it again.
    QString sessionRoom() const;
    // Any thread: the room a restart of that session uses from now on (a
    // look-up's normalised address); ignored once the session is over.
    void setSessionRoom(quint64 session, const QString &room);

    // Any thread: joins the queue to the host, behind everything in it. From
    // another thread it is dropped if the session current at the call has
    // ended (and its close did not let it out) by the time it is sent.
    void report(const QString &text, int kind);
    void reportStatus(const QString &text) { report(text, DanMuStatus); }
    // Any thread: goes out on the owning thread if that session is current.
    void report(quint64 session, const QString &text, int kind);
    void reportStatus(quint64 session, const QString &text) { report(session, text, DanMuStatus); }

    // Any thread: restartDanMu() on the owning thread, once per session,
    // unless the session ended first.
    void requestRestart();
    void requestRestart(quint64 session);
    // Stops now, then starts again with the session's room once the back-off
    // has passed; a stop or a start meanwhile cancels it.
    virtual void restartDanMu();

    // Any thread; the timer itself is touched only on the owning thread. A
    // start asked for from another thread is dropped when its session ended.
    void startKeepAlive();
    void stopKeepAlive();
    void startKeepAlive(quint64 session);
    void stopKeepAlive(quint64 session);
    // Called by the keep-alive timer, on the owning thread.
    virtual void keepAliveTick() {}

    // Any thread: the session's chat is up from now on (for the back-off's
    // steady run). A session counts as up from its opening until told.
    void markRunning(quint64 session);

    // From a platform's destructor. Ends the session, lets out what it had
    // read (a delete's records), stops the timers, drops queued jobs, asks
    // the running one to end and waits for it. A delete the host made from
    // inside one of its callbacks hands it nothing more.
    void stopAndJoin();
    // From a platform's destructor, for a chat that says it is leaving when
    // deleted: a stop, but one whose lines a delete from inside a callback
    // does not hand over.
    void stopForDelete();

    // From a job: sleeps ms, or less when that session ends or the job is
    // asked to stop; true when the whole pause passed and the session is
    // still current.
    bool pauseInSession(quint64 session, int ms);

    // Why waitForHost() returned.
    enum class HostWait {
        Room,  // fewer than the bound wait: read on
        Ended, // the session ended or the job is asked to stop
        Woken, // wakeWhen() held: the caller does its part and may wait again
    };
    // From a job, before it takes more from its connection: returns at once
    // while the host keeps up, else waits until it has taken what waits down
    // to LYHostQueue::kResumeAt, the session ends, the job is asked to stop,
    // or wakeWhen() holds (asked again at every wakePauses(), and no more
    // once it has held, so it may take what it reports). After Woken,
    // asking again waits on: a wake does not end the reading's wait for the
    // host.
    HostWait waitForHost(quint64 session, const std::function<bool()> &wakeWhen = nullptr);
    // Any thread, for a reading thread that waits somewhere of its own (a
    // socket's): true when the reading waits for the host now (see
    // LYHostQueue::checkReadingWaitsForHost()); resumeReading() is called
    // when it may go on.
    bool checkReadingWaitsForHost();
    // Owning thread, or the thread that ends a session: a reading that waits
    // for the host may go on. A transport whose reading waits outside
    // waitForHost() wakes it here.
    virtual void resumeReading() {}
    // When the receiver may write to its server (see LYKeepAliveRule).
    LYKeepAliveRule &keepAliveRule() { return *m_keepAliveRule; }

    quint64 jobMark() const override { return m_session.load(); }
    bool jobOutlived(quint64 mark) const override { return (mark & 1) != 0 && m_session.load() != mark; }

    bool onOwnerThread() const { return QThread::currentThread() == thread(); }

private:
    // The one check after anything that may reach the host or its slots
    // inside a call (records handed over, sessionStarting): the call goes on
    // only while the chat exists and no later call of the host's came.
    static bool callGoesOn(const QPointer<LYDanMuReceiver> &alive, quint64 call);
    // Runs fn on the owning thread if the session is still current then: at
    // once when already there, queued otherwise.
    template <class Fn>
    void inSession(quint64 session, Fn fn);
    void restartNow();
    // Owning thread: what the queue sends out.
    void deliver(const QString &text, int kind);
    // The reading's wait for the host ends: its waits look again.
    void wakeReading();
    // Owning thread: sends what was queued before mark; false when the host
    // deleted the chat meanwhile.
    bool sendQueued();

    QTimer *m_keepAlive;
    int m_keepAliveMs;
    std::unique_ptr<LYHostQueue> m_queue;
    std::unique_ptr<LYKeepAliveRule> m_keepAliveRule;
    // Counts the host's calls (and restarts): a call whose callbacks brought
    // a newer one goes no further.
    quint64 m_calls = 0;
    // Odd while a session is open: every open and close moves it on, so a
    // value names one session.
    std::atomic<quint64> m_session{0};
    mutable QMutex m_roomMutex;
    QString m_room;

    QTimer *m_restartTimer;
    QString m_restartRoom;
    bool m_restarting = false;
    int m_firstRestartDelay = kFirstRestartDelayMs;
    int m_maxRestartDelay = kMaxRestartDelayMs;
    int m_steadyRunMs = kSteadyRunMs;
    int m_nextRestartDelay = kFirstRestartDelayMs;
    QElapsedTimer m_clock;
    std::atomic<qint64> m_runningSince{-1};
};

} // namespace Rara
