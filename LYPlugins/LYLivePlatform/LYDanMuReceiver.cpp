#include "LYDanMuReceiver.h"

#include "LYServiceConfig.h"

#include <QMutexLocker>
#include <QTimer>

namespace Rara {

LYDanMuReceiver::LYDanMuReceiver(int keepAliveMs, const QString &limitKey)
    : QThread(nullptr),
      m_keepAlive(new QTimer(this)),
      m_keepAliveMs(limitKey.isEmpty() ? keepAliveMs : LYServiceConfig::limit(limitKey, keepAliveMs))
{
    m_keepAlive->setInterval(m_keepAliveMs);
    connect(m_keepAlive, &QTimer::timeout, this, [this] { keepAliveTick(); });
}

LYDanMuReceiver::~LYDanMuReceiver()
{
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

void LYDanMuReceiver::openSession(const QString &room)
{
    {
        QMutexLocker lock(&m_roomMutex);
        m_room = room;
    }
    ++m_session;
    m_open = true;
}

void LYDanMuReceiver::closeSession()
{
    m_open = false;
    ++m_session;
}

QString LYDanMuReceiver::sessionRoom() const
{
    QMutexLocker lock(&m_roomMutex);
    return m_room;
}

template <class Fn>
void LYDanMuReceiver::onOwnerThreadInSession(Fn fn)
{
    const quint64 session = m_session.load();
    if (!m_open.load())
        return;
    // Queued to this object: events still pending when it is deleted are
    // discarded with it.
    QMetaObject::invokeMethod(
        this,
        [this, session, fn] {
            if (m_open.load() && m_session.load() == session)
                fn();
        },
        Qt::QueuedConnection);
}

void LYDanMuReceiver::report(const QString &text, int kind)
{
    if (onOwnerThread()) {
        emit receiveMsg(text, kind);
        return;
    }
    onOwnerThreadInSession([this, text, kind] { emit receiveMsg(text, kind); });
}

void LYDanMuReceiver::requestRestart()
{
    // Also queued when asked on the owning thread, so that a restart never
    // runs inside the very call (a timer slot, a callback) that asked for it.
    // Restarting ends the session, so further requests of it are dropped.
    onOwnerThreadInSession([this] { restartDanMu(); });
}

void LYDanMuReceiver::restartDanMu()
{
    const QString room = sessionRoom();
    stopDanMu();
    startDanMu(room);
}

void LYDanMuReceiver::startKeepAlive()
{
    if (onOwnerThread())
        m_keepAlive->start(m_keepAliveMs);
    else
        onOwnerThreadInSession([this] { m_keepAlive->start(m_keepAliveMs); });
}

void LYDanMuReceiver::stopKeepAlive()
{
    if (onOwnerThread())
        m_keepAlive->stop();
    else
        QMetaObject::invokeMethod(m_keepAlive, "stop", Qt::QueuedConnection);
}

void LYDanMuReceiver::stopAndJoin()
{
    closeSession();
    if (onOwnerThread())
        m_keepAlive->stop();
    requestInterruption();
    wait();
}

} // namespace Rara
