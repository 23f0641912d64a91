#include "LYDanMuReceiver.h"

#include "LYGiftWait.h"
#include "LYServiceConfig.h"

#include <QMutexLocker>
#include <QTimer>

namespace Rara {

LYDanMuReceiver::LYDanMuReceiver(int keepAliveMs, const QString &limitKey)
    : m_keepAlive(new QTimer(this)),
      m_keepAliveMs(limitKey.isEmpty() ? keepAliveMs : LYServiceConfig::limit(limitKey, keepAliveMs)),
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
    // written with: its own destructor sent everything out (closeSession).
    m_giftWait.reset();
    stopAndJoin();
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

void LYDanMuReceiver::waitForFirstGifts(LYGiftLoader &loader)
{
    Q_ASSERT(!m_giftWait);
    m_giftWait.reset(new LYGiftWait(
        loader, [this](const QString &text, int kind) { deliver(text, kind); },
        [this](quint64 session) { return isCurrent(session); }));
}

LYGiftWait &LYDanMuReceiver::giftWait()
{
    Q_ASSERT(m_giftWait);
    return *m_giftWait;
}

std::function<void(const QString &, int)> LYDanMuReceiver::giftWaitSink()
{
    return [this](const QString &text, int kind) { giftWait().record(text, kind); };
}

std::function<LYGiftEntry(const QString &)> LYDanMuReceiver::giftWaitLookup()
{
    return [this](const QString &giftId) { return giftWait().gift(giftId); };
}

void LYDanMuReceiver::deliver(const QString &text, int kind)
{
    if (kind == LYGiftWait::kRoomFigures)
        roomFiguresReady(text);
    else
        emit receiveMsg(text, kind);
}

bool LYDanMuReceiver::isHoldingRecords() const
{
    return m_giftWait && m_giftWait->isHolding();
}

int LYDanMuReceiver::queuedRecords() const
{
    return m_giftWait ? m_giftWait->queued() : 0;
}

bool LYDanMuReceiver::awaitsFirstGiftList() const
{
    return m_giftWait && m_giftWait->awaitsFirstTable();
}

void LYDanMuReceiver::releaseHeldRecords()
{
    if (m_giftWait && onOwnerThread())
        m_giftWait->flush();
}

quint64 LYDanMuReceiver::openSession(const QString &room)
{
    releaseHeldRecords();
    {
        QMutexLocker lock(&m_roomMutex);
        m_room = room;
    }
    m_restartTimer->stop();
    if (!m_restarting)
        m_nextRestartDelay = m_firstRestartDelay;
    m_runningSince = m_clock.elapsed();
    const quint64 session = m_session.load() + (isSessionOpen() ? 2 : 1);
    m_session = session;
    wakePauses();
    return session;
}

void LYDanMuReceiver::closeSession()
{
    releaseHeldRecords();
    if (isSessionOpen()) {
        ++m_session;
        wakePauses();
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
    if (m_giftWait) {
        // Behind whatever waits to go out.
        if (onOwnerThread())
            m_giftWait->send(0, text, kind);
        else
            report(currentSession(), text, kind);
        return;
    }
    if (onOwnerThread()) {
        emit receiveMsg(text, kind);
        return;
    }
    report(currentSession(), text, kind);
}

void LYDanMuReceiver::report(quint64 session, const QString &text, int kind)
{
    if (m_giftWait) {
        if (isCurrent(session))
            m_giftWait->send(session, text, kind);
        return;
    }
    inSession(session, [this, text, kind] { emit receiveMsg(text, kind); });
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
    stopDanMu();
    m_nextRestartDelay = int(qMin(qint64(delay) * 2, qint64(m_maxRestartDelay)));
    m_restartRoom = room;
    m_restartTimer->start(delay);
}

void LYDanMuReceiver::restartNow()
{
    m_restarting = true;
    startDanMu(m_restartRoom);
    m_restarting = false;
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
        m_keepAlive->stop();
        m_restartTimer->stop();
    }
    LYJobThread::stopAndJoin();
}

} // namespace Rara
