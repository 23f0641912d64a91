#include "LYTcpDanMuReceiver.h"

#include "LYKeepAliveRule.h"
#include "LYSessionLog.h"

#include <QMutexLocker>

namespace Rara {

LYTcpDanMuReceiver::LYTcpDanMuReceiver(int keepAliveMs, OnLoss onLoss)
    : LYDanMuReceiver(keepAliveMs), m_onLoss(onLoss)
{
}

LYTcpDanMuReceiver::~LYTcpDanMuReceiver()
{
    shutDown();
}

LYTcpDanMuReceiver::OnLoss LYTcpDanMuReceiver::reportEndsRestartErrors(Loss cause)
{
    switch (cause) {
    case Loss::PeerClosed:
    case Loss::Silent:
        return OnLoss::ReportFailed;
    case Loss::ReadFailed:
    case Loss::SendFailed:
    case Loss::StreamBroken:
        break;
    }
    return OnLoss::Restart;
}

bool LYTcpDanMuReceiver::isConnected() const
{
    const quint64 session = m_connected.load();
    return session != 0 && isCurrent(session);
}

void LYTcpDanMuReceiver::startChat(const QString &room)
{
    if (m_startReportsStop) {
        reportStatus(LYDanMuStatusText::prepareDanMu());
        stopChat();
    }
    // Started again without a stop: the previous room's reads end here,
    // before the new session opens, so none of them is taken for its own.
    m_connected = 0;
    m_reconnectDue = 0;
    m_socket.closeServer();
    const quint64 session = openSession(room);
    stopKeepAlive();
    if (!m_startReportsStop)
        reportStatus(LYDanMuStatusText::prepareDanMu());
    reportStatus(LYDanMuStatusText::prepareServer());
    post([this, session, room] { connectJob(session, room, false); });
}

void LYTcpDanMuReceiver::stopChat()
{
    // First, so that a job under way gives up at its next step.
    closeSession();
    m_reconnectDue = 0;
    stopKeepAlive();
    reportStatus(LYDanMuStatusText::prepareLeave());
    const QByteArray bye = logoutFrame();
    // Refused by the socket when there is no connection.
    if (!bye.isEmpty())
        m_socket.selectSend(bye.constData(), bye.size());
    m_connected = 0;
    m_socket.closeServer();
    reportStatus(LYDanMuStatusText::left());
}

void LYTcpDanMuReceiver::shutDown()
{
    closeSession();
    m_reconnectDue = 0;
    if (onOwnerThread())
        stopKeepAlive();
    m_connected = 0;
    m_socket.closeServer();
    stopAndJoin();
    // A job that connected just before it saw the session end has closed
    // again itself; this makes sure no receive thread outlives the platform.
    m_socket.closeServer();
}

void LYTcpDanMuReceiver::connectJob(quint64 session, const QString &room, bool quiet)
{
    if (!isCurrent(session))
        return;
    {
        // Reads of an earlier connection still being handled end first; any
        // later one finds its session over and touches nothing.
        QMutexLocker barrier(&m_readMutex);
    }
    if (!m_prepared) {
        m_prepared = true;
        prepare();
        if (!isCurrent(session))
            return;
    }

    const ChatServer server = lookUp(room, session);
    if (!isCurrent(session))
        return;
    if (!server.room.isEmpty())
        setSessionRoom(session, server.room);
    resetCodec();

    // A new connection: nothing is held for it yet, and the last one's waits
    // for the host are not its own; set before its reading starts.
    keepAliveRule().reset();
    {
        QMutexLocker held(&m_heldMutex);
        m_heldFrames.clear();
    }

    int result = -1;
    if (server.isValid()) {
        m_socket.bindCallBack([this, session](char *data, int len) { onRead(session, data, len); });
        // Nothing more is read while the host lags; a session that ended
        // reads on, into nothing, until its connection closes.
        m_socket.bindReadGate([this, session] { return !isCurrent(session) || !checkReadingWaitsForHost(); });
        // Set first: the receive thread starts inside the connect and may
        // find the connection gone before it returns.
        m_connected = session;
        result = m_socket.connectServer(server.host.toUtf8().constData(), server.port);
    } else {
        LY_SLOG << QStringLiteral("no chat server to connect to");
    }

    if (!isCurrent(session)) {
        // Stopped or started again while connecting.
        quint64 expected = session;
        m_connected.compare_exchange_strong(expected, 0);
        if (result == 0)
            m_socket.closeServer();
        return;
    }
    if (result < 0) {
        quint64 expected = session;
        m_connected.compare_exchange_strong(expected, 0);
        LY_SLOG << QStringLiteral("connect to the chat server %1:%2 failed").arg(server.host).arg(server.port);
        if (quiet) {
            // The keep-alive clock still runs: its next tick tries again.
            m_reconnectDue = session;
            return;
        }
        reportStatus(session, LYDanMuStatusText::connectFailed());
        return;
    }
    markRunning(session);
    m_heard = true;
    if (!quiet)
        reportStatus(session, LYDanMuStatusText::connected());
    startKeepAlive(session);
    const QVector<QByteArray> frames = loginFrames();
    for (const QByteArray &frame : frames) {
        if (!send(frame))
            return;
    }
}

// Socket's receive thread.
void LYTcpDanMuReceiver::onRead(quint64 session, char *data, int len)
{
    QMutexLocker lock(&m_readMutex);
    if (!isCurrent(session))
        return;
    if (!data || len == 0) {
        connectionLost(QStringLiteral("the chat server closed the connection"), Loss::PeerClosed);
        return;
    }
    if (len < 0) {
        connectionLost(QStringLiteral("reading from the chat server failed"), Loss::ReadFailed);
        return;
    }
    m_heard = true;
    m_readSession = session;
    feed(data, len);
    // Only while the keep-alive is held: a host that keeps up pays nothing.
    if (keepAliveRule().holding())
        keepAliveRule().noteRead(m_socket.receiveBacklogged(), len, m_socket.backlogAtMostBytes());
}

void LYTcpDanMuReceiver::keepAliveTick()
{
    if (!isConnected()) {
        m_quietPeriods = 0;
        reconnectIfDue();
        return;
    }
    // A reading that waits for the host hears nothing, and is no silence.
    const bool heard = m_heard.exchange(false);
    bool waited = false;
    keepAliveRule().keepAliveFallsDue(m_socket.receiveBacklogged(), &waited);
    m_quietPeriods = heard || waited ? 0 : m_quietPeriods + 1;
    if (m_silenceLimit > 0 && m_quietPeriods >= m_silenceLimit) {
        m_quietPeriods = 0;
        connectionLost(QStringLiteral("the chat server sent nothing for %1 keep-alive periods").arg(m_silenceLimit),
                       Loss::Silent);
        reconnectIfDue();
        return;
    }
    if (!keepAliveRule().holding())
        sendKeepAlive();
}

void LYTcpDanMuReceiver::sendKeepAlive()
{
    QVector<QByteArray> frames;
    {
        QMutexLocker lock(&m_heldMutex);
        frames.swap(m_heldFrames);
    }
    for (const QByteArray &frame : frames) {
        if (!send(frame))
            return;
    }
    const QByteArray frame = keepAliveFrame();
    if (!frame.isEmpty())
        send(frame);
}

bool LYTcpDanMuReceiver::sendUnderKeepAliveRule(const QByteArray &frame)
{
    if (!keepAliveRule().holdsWrite(m_socket.receiveBacklogged()))
        return send(frame);
    QMutexLocker lock(&m_heldMutex);
    if (!m_heldFrames.contains(frame)) {
        LY_SLOG << QStringLiteral("a frame of %1 bytes waits for the keep-alive's rule").arg(frame.size());
        m_heldFrames.append(frame);
    }
    return true;
}

void LYTcpDanMuReceiver::resumeReading()
{
    m_socket.resumeReading();
}

void LYTcpDanMuReceiver::reconnectIfDue()
{
    const quint64 session = m_reconnectDue.exchange(0);
    if (!isCurrent(session))
        return;
    const QString room = sessionRoom();
    post([this, session, room] { connectJob(session, room, true); });
}

bool LYTcpDanMuReceiver::send(const QByteArray &frame)
{
    const int sent = m_socket.selectSend(frame.constData(), frame.size());
    if (sent == frame.size())
        return true;
    if (sent == 0) {
        // The server has closed its side, or reset the connection: a write
        // would draw its reset, or fail, and ending the connection here would
        // throw away what it sent before and is not read yet (the reading may
        // be waiting for the host). The reading takes it all, then the close
        // or the error, and reports that.
        LY_SLOG << QStringLiteral("the chat server has closed or reset the connection: a frame of %1 bytes not sent")
                       .arg(frame.size());
        return false;
    }
    connectionLost(QStringLiteral("a frame of %1 bytes could not be sent whole").arg(frame.size()), Loss::SendFailed);
    return false;
}

void LYTcpDanMuReceiver::connectionLost(const QString &why, Loss cause)
{
    quint64 session = m_connected.load();
    if (session == 0 || !m_connected.compare_exchange_strong(session, 0))
        return;
    if (!isCurrent(session))
        return;
    LY_SLOG << why;
    const OnLoss next = onLoss(cause);
    // A quiet reconnection keeps the keep-alive clock: its tick brings the attempt.
    if (next != OnLoss::Reconnect)
        stopKeepAlive(session);
    if (next == OnLoss::Restart) {
        // The restart's stop says goodbye and closes, on the owning thread.
        requestRestart(session);
        return;
    }
    // From inside the read callback this only ends the receive loop.
    m_socket.closeServer();
    if (next == OnLoss::Reconnect) {
        m_reconnectDue = session;
        return;
    }
    reportStatus(session, LYDanMuStatusText::connectFailed());
}

} // namespace Rara
