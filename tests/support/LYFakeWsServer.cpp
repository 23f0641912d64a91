/*
 * Listens on a local port either as a websocket server, which allows or refuses handshakes by
 * mode, or in silent mode as plain TCP that takes connections and never answers. It has no thread
 * of its own: accepting and receiving need the event loop of the thread it lives on. Each accepted
 * client gets the frame size and the greeting, and its texts are recorded and passed on as
 * signals. endClients() ends the server's side beneath the websocket; texts arriving once
 * m_endedAt is set lead to a reset.
 */
#include "LYFakeWsServer.h"

#include "LYServerEnd.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace LYTest {

LYFakeWsServer::LYFakeWsServer(Mode mode, QObject *parent)
    : QObject(parent), m_mode(mode)
{
}

LYFakeWsServer::~LYFakeWsServer()
{
    // Clients that left stay in the list as null pointers once deleted, hence the check here and
    // in the other loops.
    for (const auto &c : qAsConst(m_clients))
        if (c)
            c->abort();
    for (const auto &s : qAsConst(m_silent))
        if (s)
            s->abort();
}

bool LYFakeWsServer::listen()
{
    if (m_mode == Mode::Silent) {
        m_tcp = new QTcpServer(this);
        connect(m_tcp, &QTcpServer::newConnection, this, &LYFakeWsServer::onNewTcpConnection);
        return m_tcp->listen(QHostAddress::LocalHost, 0);
    }
    m_server = new QWebSocketServer(QStringLiteral("fake"),
                                    m_secure ? QWebSocketServer::SecureMode
                                             : QWebSocketServer::NonSecureMode,
                                    this);
    connect(m_server, &QWebSocketServer::newConnection, this, &LYFakeWsServer::onNewConnection);
    // Decided for each handshake: any mode other than Accept that gets this far refuses the
    // client.
    connect(m_server, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator *auth) { auth->setAllowed(m_mode == Mode::Accept); });
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool LYFakeWsServer::listenSecure(const QSslConfiguration &serverConfig)
{
    // Must be set before listen(), which picks the server's mode from it; url() picks its scheme
    // from it too.
    m_secure = true;
    // Silent mode creates no websocket server, so there is nothing to configure.
    if (m_mode == Mode::Silent)
        return listen();
    const bool ok = listen();
    // The server object exists only after listen(). Connections are handled from the event loop,
    // so none is processed before this line.
    m_server->setSslConfiguration(serverConfig);
    return ok;
}

quint16 LYFakeWsServer::port() const
{
    if (m_tcp)
        return m_tcp->serverPort();
    return m_server ? m_server->serverPort() : 0;
}

QString LYFakeWsServer::url(const QString &host, const QString &path) const
{
    return QStringLiteral("%1://%2:%3%4")
        .arg(m_secure ? QStringLiteral("wss") : QStringLiteral("ws"), host)
        .arg(port())
        .arg(path);
}

void LYFakeWsServer::sendText(const QString &text)
{
    for (const auto &c : qAsConst(m_clients))
        if (c && c->state() == QAbstractSocket::ConnectedState)
            c->sendTextMessage(text);
}

// Pushes buffered bytes out without running the event loop, so the calling thread is blocked
// meanwhile. Clients that are not connected are skipped; with none connected it returns true at
// once.
bool LYFakeWsServer::writeOut(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        bool left = false;
        for (const auto &c : qAsConst(m_clients)) {
            if (!c || c->state() != QAbstractSocket::ConnectedState)
                continue;
            c->flush();
            left = left || c->bytesToWrite() > 0;
        }
        if (!left)
            return true;
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(1);
    }
}

void LYFakeWsServer::setOutgoingFrameSize(quint64 bytes)
{
    // Kept for clients that connect later; onNewConnection() applies it when it is above 0.
    m_frameSize = bytes;
    for (const auto &c : qAsConst(m_clients))
        if (c)
            c->setOutgoingFrameSize(bytes);
}

void LYFakeWsServer::closeClients()
{
    for (const auto &c : qAsConst(m_clients))
        if (c)
            c->close();
}

QTcpSocket *LYFakeWsServer::linkOf(const QWebSocket *client) const
{
    // The websocket server keeps the connections it upgraded as children of
    // its own listening socket; the client's port names the one.
    if (!m_server || !client)
        return nullptr;
    for (QTcpSocket *link : m_server->findChildren<QTcpSocket *>()) {
        if (link->state() == QAbstractSocket::ConnectedState && link->peerPort() == client->peerPort())
            return link;
    }
    return nullptr;
}

// The end counts as reached only when every client's link has ended. With no connected client
// nothing is started and hasEnded() does not change.
void LYFakeWsServer::endClients(LYServerEnd::After after)
{
    for (const auto &c : qAsConst(m_clients)) {
        QTcpSocket *link = linkOf(c);
        if (!c || !link || c->state() != QAbstractSocket::ConnectedState)
            continue;
        // Behind the websocket: a close frame of its own would close the
        // connection at once. Going away (1001), unmasked.
        link->write(QByteArray::fromHex("880203e9"));
        // Two clients raise this to 2; the first callback lowers it to 1, and the second reaches 0
        // and fixes the dividing point in m_received.
        ++m_ending;
        LYServerEnd::when(
            after, link, this,
            [this](int) {
                if (--m_ending == 0)
                    m_endedAt = m_received.size();
            },
            c.data());
    }
}

bool LYFakeWsServer::hasEnded() const
{
    return m_endedAt >= 0;
}

QStringList LYFakeWsServer::receivedAfterEnd() const
{
    // With m_endedAt at 2 and five texts recorded, this returns the last three.
    return m_endedAt < 0 ? QStringList() : m_received.mid(m_endedAt);
}

int LYFakeWsServer::openClients() const
{
    int n = 0;
    for (const auto &c : m_clients)
        if (c && c->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

void LYFakeWsServer::onNewConnection()
{
    while (QWebSocket *c = m_server->nextPendingConnection()) {
        c->setParent(this);
        if (m_frameSize > 0)
            c->setOutgoingFrameSize(m_frameSize);
        ++m_handshakes;
        m_clients.append(c);
        connect(c, &QWebSocket::textMessageReceived, this, [this, c](const QString &text) {
            m_received.append(text);
            if (m_endedAt >= 0) {
                // Its program would have closed the socket: the system
                // resets. Not from inside the websocket's own signal.
                const QPointer<QTcpSocket> link = linkOf(c);
                // The link is the timer's context, so the reset is dropped if the socket is
                // destroyed first.
                if (link)
                    QTimer::singleShot(0, link.data(), [link] { LYServerEnd::reset(link.data()); });
            }
            emit textReceived(text);
            emit clientTextReceived(c, text);
        });
        connect(c, &QWebSocket::disconnected, this, [this, c] {
            // Deletion waits for the event loop, so c is still valid in slots called directly by
            // the signals below, but must not be kept.
            c->deleteLater();
            emit clientLeft(c);
            emit clientDisconnected();
        });
        // Sent before clientConnected, so whatever a slot sends in response follows the greeting.
        for (const QString &frame : qAsConst(m_greeting))
            c->sendTextMessage(frame);
        emit clientConnected();
    }
}

void LYFakeWsServer::onNewTcpConnection()
{
    while (QTcpSocket *s = m_tcp->nextPendingConnection()) {
        s->setParent(this);
        // Counted apart from m_handshakes, since no handshake takes place, though clientConnected
        // is emitted here as well.
        ++m_tcpConnections;
        m_silent.append(s);
        // Read and drop whatever the client says; never answer.
        connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
        emit clientConnected();
    }
}

} // namespace LYTest
