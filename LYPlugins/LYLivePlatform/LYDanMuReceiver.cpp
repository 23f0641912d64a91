#include "LYDanMuReceiver.h"

#include "LYHostQueue.h"
#include "LYKeepAliveRule.h"
#include "LYServiceConfig.h"

#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <limits>
#include <utility>

namespace Rara {

LYDanMuReceiver::LYDanMuReceiver(int keepAliveMs, const QString &limitKey)
    : m_keepAlive(new QTimer(this)),
      m_keepAliveMs(limitKey.isEmpty() ? keepAliveMs : LYServiceConfig::limit(limitKey, keepAliveMs)),
      m_queue(new LYHostQueue([this](const QString &text, int kind) { deliver(text, kind); },
                              [this](quint64 session) { return isCurrent(session); }, [this] { wakeReading(); })),
      m_keepAliveRule(new LYKeepAliveRule(*m_queue)),
      m_restartTimer(new QTimer(this))
{
    m_keepAlive->setInterval(m_keepAliveMs);
    connect(m_keepAlive, &QTimer::timeout, this, [this] { keepAliveTick(); });
    m_restartTimer->setSingleShot(true);
    // A coarse timer may fire early, which would shorten the back-off.
    m_restartTimer->setTimerType(Qt::PreciseTimer);
    connect(m_restartTimer, &QTimer::timeout, this, [this] { restartNow(); });
    m_clock.start();
}

LYDanMuReceiver::~LYDanMuReceiver()
{
    // The platform's part is gone, and with it what a held message is
    // written with: its own destructor let everything out (stopAndJoin).
    if (isSessionOpen()) {
        ++m_session;
        wakePauses();
    }
    LYJobThread::stopAndJoin();
    m_queue.reset();
}

void LYDanMuReceiver::setKeepAlivePeriod(int ms)
{
    m_keepAliveMs = ms;
    m_keepAlive->setInterval(ms);
}

bool LYDanMuReceiver::isKeepAliveActive() const
{
    return m_keepAlive->isActive();
}

void LYDanMuReceiver::setRestartDelays(int firstMs, int maxMs, int steadyRunMs)
{
    m_firstRestartDelay = qMax(0, firstMs);
    m_maxRestartDelay = qMax(m_firstRestartDelay, maxMs);
    m_steadyRunMs = steadyRunMs;
    m_nextRestartDelay = m_firstRestartDelay;
}

bool LYDanMuReceiver::isRestartPending() const
{
    return m_restartTimer->isActive();
}

bool LYDanMuReceiver::callGoesOn(const QPointer<LYDanMuReceiver> &alive, quint64 call)
{
    return alive && alive->m_calls == call;
}

void LYDanMuReceiver::startDanMu(QString room)
{
    const QPointer<LYDanMuReceiver> alive(this);
    const quint64 call = ++m_calls;
    const bool restarting = std::exchange(m_restarting, false);
    closeSession();
    // What the old session read goes out under the room it was read for.
    if (!sendQueued() || !callGoesOn(alive, call))
        return;
    // A restart keeps the room the host named. The signal's slots may
    // delete, stop or start the chat as a host callback may.
    if (!restarting) {
        emit sessionStarting(room);
        if (!callGoesOn(alive, call))
            return;
    }
    m_restarting = restarting;
    startChat(room);
    m_restarting = false;
    sendQueued();
}

void LYDanMuReceiver::stopDanMu()
{
    ++m_calls;
    closeSession();
    stopChat();
    sendQueued();
}

void LYDanMuReceiver::stopForDelete()
{
    ++m_calls;
    closeSession();
    stopChat();
    if (!m_queue->isDelivering())
        sendQueued();
}

bool LYDanMuReceiver::sendQueued()
{
    return m_queue->sendUpTo(m_queue->mark());
}

void LYDanMuReceiver::waitForFirstGifts(LYGiftLoader &loader)
{
    m_queue->waitForGifts(loader);
}

std::function<void(const QString &, int)> LYDanMuReceiver::hostQueueSink()
{
    return [this](const QString &text, int kind) { m_queue->record(text, kind); };
}

std::function<LYGiftEntry(const QString &)> LYDanMuReceiver::hostQueueLookup()
{
    return [this](const QString &giftId) { return m_queue->gift(giftId); };
}

void LYDanMuReceiver::deliver(const QString &text, int kind)
{
    if (kind == LYHostQueue::kRoomFigures)
        roomFiguresReady(text);
    else
        emit receiveMsg(text, kind);
}

bool LYDanMuReceiver::isHoldingRecords() const
{
    return m_queue->isHolding();
}

int LYDanMuReceiver::queuedRecords() const
{
    return m_queue->queued();
}

bool LYDanMuReceiver::readingWaitsForHost() const
{
    return m_queue->readingWaitsForHost();
}

bool LYDanMuReceiver::awaitsFirstGiftList() const
{
    return m_queue->awaitsFirstTable();
}

bool LYDanMuReceiver::checkReadingWaitsForHost()
{
    return m_queue->checkReadingWaitsForHost();
}

void LYDanMuReceiver::wakeReading()
{
    wakePauses();
    resumeReading();
}

LYDanMuReceiver::HostWait LYDanMuReceiver::waitForHost(quint64 session, const std::function<bool()> &wakeWhen)
{
    // Once wakeWhen() has held it is not asked again: the pause's own check
    // may be what saw it, and a wakeWhen() that takes what it reports (a
    // keep-alive due) would not say so twice.
    bool wake = false;
    const auto woken = [&] { return wake || (wake = wakeWhen && wakeWhen()); };
    for (;;) {
        if (!isCurrent(session) || isJobStopAsked())
            return HostWait::Ended;
        if (!m_queue->checkReadingWaitsForHost())
            return HostWait::Room;
        if (woken())
            return HostWait::Woken;
        // The host's catching up, the session's end and a stop of the job all
        // wake the pauses (wakeReading(), closeSession(), stopAndJoin()); the
        // conditions are asked under the pauses' lock, so no wake is missed.
        pauseUnless(std::numeric_limits<int>::max(), [&] {
            return !isCurrent(session) || !m_queue->checkReadingWaitsForHost() || woken();
        });
    }
}

quint64 LYDanMuReceiver::openSession(const QString &room)
{
    closeSession();
    {
        QMutexLocker lock(&m_roomMutex);
        m_room = room;
    }
    m_restartTimer->stop();
    if (!m_restarting)
        m_nextRestartDelay = m_firstRestartDelay;
    m_runningSince = m_clock.elapsed();
    const quint64 session = m_session.load() + 1;
    m_session = session;
    wakePauses();
    return session;
}

void LYDanMuReceiver::closeSession()
{
    if (isSessionOpen()) {
        // The reading thread's session ends first; then what it had queued
        // is let out, and nothing it writes from now on.
        const quint64 session = m_session++;
        wakePauses();
        m_queue->letOut(session);
        // A reading that waits for the host gives up at once.
        resumeReading();
    }
    if (onOwnerThread())
        m_restartTimer->stop();
}

quint64 LYDanMuReceiver::currentSession() const
{
    const quint64 session = m_session.load();
    return (session & 1) ? session : 0;
}

QString LYDanMuReceiver::sessionRoom() const
{
    QMutexLocker lock(&m_roomMutex);
    return m_room;
}

void LYDanMuReceiver::setSessionRoom(quint64 session, const QString &room)
{
    QMutexLocker lock(&m_roomMutex);
    if (isCurrent(session))
        m_room = room;
}

template <class Fn>
void LYDanMuReceiver::inSession(quint64 session, Fn fn)
{
    if (onOwnerThread()) {
        if (isCurrent(session))
            fn();
        return;
    }
    if (!isCurrent(session))
        return;
    // Queued to this object: events still pending when it is deleted are
    // discarded with it.
    QMetaObject::invokeMethod(
        this,
        [this, session, fn] {
            if (isCurrent(session))
                fn();
        },
        Qt::QueuedConnection);
}

void LYDanMuReceiver::report(const QString &text, int kind)
{
    if (onOwnerThread())
        m_queue->send(0, text, kind);
    else
        report(currentSession(), text, kind);
}

void LYDanMuReceiver::report(quint64 session, const QString &text, int kind)
{
    if (isCurrent(session))
        m_queue->send(session, text, kind);
}

void LYDanMuReceiver::requestRestart()
{
    requestRestart(currentSession());
}

void LYDanMuReceiver::requestRestart(quint64 session)
{
    if (!isCurrent(session))
        return;
    // Also queued when asked on the owning thread, so that a restart never
    // runs inside the very call (a timer slot, a callback) that asked for it.
    // Restarting ends the session, so further requests of it are dropped.
    QMetaObject::invokeMethod(
        this,
        [this, session] {
            if (isCurrent(session))
                restartDanMu();
        },
        Qt::QueuedConnection);
}

void LYDanMuReceiver::restartDanMu()
{
    const QString room = sessionRoom();
    const qint64 since = m_runningSince.load();
    if (since >= 0 && m_clock.elapsed() - since >= m_steadyRunMs)
        m_nextRestartDelay = m_firstRestartDelay;
    const int delay = m_nextRestartDelay;
    // The host may delete the chat, or stop or start it, from the stop's
    // lines: then there is nothing to restart.
    const QPointer<LYDanMuReceiver> alive(this);
    const quint64 call = m_calls + 1;
    stopDanMu();
    if (!callGoesOn(alive, call))
        return;
    m_nextRestartDelay = int(qMin(qint64(delay) * 2, qint64(m_maxRestartDelay)));
    m_restartRoom = room;
    m_restartTimer->start(delay);
}

void LYDanMuReceiver::restartNow()
{
    // Taken by the start; the host may delete the chat inside it.
    m_restarting = true;
    startDanMu(m_restartRoom);
}

void LYDanMuReceiver::startKeepAlive()
{
    if (onOwnerThread())
        m_keepAlive->start(m_keepAliveMs);
    else
        startKeepAlive(currentSession());
}

void LYDanMuReceiver::stopKeepAlive()
{
    if (onOwnerThread())
        m_keepAlive->stop();
    else
        stopKeepAlive(currentSession());
}

void LYDanMuReceiver::startKeepAlive(quint64 session)
{
    inSession(session, [this] { m_keepAlive->start(m_keepAliveMs); });
}

void LYDanMuReceiver::stopKeepAlive(quint64 session)
{
    inSession(session, [this] { m_keepAlive->stop(); });
}

void LYDanMuReceiver::markRunning(quint64 session)
{
    if (isCurrent(session))
        m_runningSince = m_clock.elapsed();
}

bool LYDanMuReceiver::pauseInSession(quint64 session, int ms)
{
    return pauseUnless(ms, [this, session] { return !isCurrent(session); });
}

void LYDanMuReceiver::stopAndJoin()
{
    closeSession();
    if (onOwnerThread()) {
        // A delete: what the session had read still reaches the host, while
        // the platform's part that writes a held message is there; unless
        // the host deletes the chat from one of its callbacks.
        if (!m_queue->isDelivering())
            sendQueued();
        m_keepAlive->stop();
        m_restartTimer->stop();
    }
    LYJobThread::stopAndJoin();
}

} // namespace Rara
