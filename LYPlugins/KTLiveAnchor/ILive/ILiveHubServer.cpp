#include "ILiveHubServer.h"

#include "ILiveFakeHub.h"
#include "ILiveHubKey.h"
#include "ILiveHubPeerTotals.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <unordered_set>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Peers refused in one go; more wait for the next turn of the event loop.
constexpr int kRefuseBatch = 64;

int openSpare()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

ILiveHubServer::ILiveHubServer(ILiveFakeHub *hub, QObject *parent)
    : QObject(parent), m_hub(hub), m_key(ILiveHubKey::make()), m_server(new QTcpServer(this)),
      m_resume(new QTimer(this)), m_watch(new QTimer(this)), m_totals(std::make_shared<ILiveHubPeerTotals>()),
      m_door(std::make_shared<ILiveHubDoor::Totals>())
{
    m_watch->setInterval(kWatchMs);
    connect(m_watch, &QTimer::timeout, this, [this] {
        // Peers dropped meanwhile stay in the list until the event loop
        // deletes them.
        const std::vector<ILiveHubPeer *> peers = m_totals->peers;
        for (ILiveHubPeer *p : peers)
            p->watch();
    });
    m_watch->start();
    m_resume->setSingleShot(true);
    m_resume->setInterval(kAcceptRetryMs);
    connect(m_resume, &QTimer::timeout, m_server, &QTcpServer::resumeAccepting);
    connect(m_server, &QTcpServer::newConnection, this, &ILiveHubServer::accept);
    connect(m_server, &QTcpServer::acceptError, this, &ILiveHubServer::acceptFailed);
}

ILiveHubServer::~ILiveHubServer()
{
    if (m_spare >= 0)
        ::close(m_spare);
}

bool ILiveHubServer::listen(quint16 port)
{
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return false;
    if (m_spare < 0)
        m_spare = openSpare();
    return true;
}

quint16 ILiveHubServer::port() const
{
    return m_server->serverPort();
}

QString ILiveHubServer::errorString() const
{
    return m_server->errorString();
}

qint64 ILiveHubServer::bytesToWrite() const
{
    // From the sockets themselves, not from what the peers counted.
    qint64 bytes = 0;
    for (const QTcpSocket *socket : findChildren<QTcpSocket *>())
        bytes += socket->bytesToWrite();
    return bytes;
}

qint64 ILiveHubServer::unsentMessageBytes() const
{
    qint64 bytes = 0;
    for (const ILiveHubPeer *p : m_totals->peers)
        bytes += p->unsentMessageBytes();
    return bytes;
}

qint64 ILiveHubServer::flightBytes() const
{
    return m_totals->flight;
}

qint64 ILiveHubServer::offeredBytes() const
{
    std::unordered_set<const char *> seen;
    qint64 bytes = 0;
    for (const ILiveHubPeer *p : m_totals->peers)
        bytes += p->offeredBytes(seen);
    return bytes;
}

qint64 ILiveHubServer::heldBytes() const
{
    return m_totals->held;
}

void ILiveHubServer::setMaxUnsentMessageBytes(qint64 bytes)
{
    m_totals->limits.maxUnsentMessages = bytes;
}

void ILiveHubServer::setMaxFlightBytes(qint64 bytes)
{
    m_totals->limits.maxFlight = bytes;
}

void ILiveHubServer::setIdleMs(int ms)
{
    m_totals->limits.idleMs = ms;
}

void ILiveHubServer::setStallMs(int ms)
{
    m_totals->limits.stallMs = ms;
}

void ILiveHubServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection())
        new ILiveHubDoor(socket, m_key, [this](QTcpSocket *s) { admit(s); }, m_door, this);
}

void ILiveHubServer::admit(QTcpSocket *socket)
{
    if (!m_hub) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    new ILiveHubPeer(m_hub, socket, m_totals, this);
}

void ILiveHubServer::acceptFailed(QAbstractSocket::SocketError error)
{
    // The server has paused accepting, and nothing would resume it.
    if (error == QAbstractSocket::SocketResourceError && refuseWaiting()) {
        m_server->resumeAccepting();
        return;
    }
    qWarning() << "room hub: could not accept a peer:" << m_server->errorString();
    m_resume->start();
}

bool ILiveHubServer::refuseWaiting()
{
    const int listener = int(m_server->socketDescriptor());
    if (m_spare >= 0) {
        ::close(m_spare);
        m_spare = -1;
    }
    int refused = 0;
    bool taken = true;
    // The listener does not block, so this ends when none waits.
    for (int i = 0; i < kRefuseBatch; ++i) {
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer >= 0) {
            ::close(peer);
            ++refused;
        } else if (errno != EINTR && errno != ECONNABORTED) {
            taken = errno == EAGAIN || errno == EWOULDBLOCK;
            break;
        }
    }
    m_spare = openSpare();
    if (refused)
        qWarning() << "room hub: out of descriptors; refused" << refused << "peers";
    return taken;
}
