/*
 * Turns connections to a local port into clients of a hub. A socket the listener accepts goes
 * through greet() to a door that asks for the key, and from there through admit() to a peer that
 * serves it. The peers share one block of totals, where the setters put the limits and from which
 * most getters read or sum, while a repeating timer calls watch() on the listed peers.
 */
#include "ILiveHubServer.h"

#include "ILiveFakeHub.h"
#include "ILiveHubKey.h"
#include "ILiveHubListener.h"
#include "ILiveHubPeerTotals.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <unordered_set>
#include <vector>

ILiveHubServer::ILiveHubServer(ILiveFakeHub *hub, QObject *parent)
    : QObject(parent), m_hub(hub), m_key(ILiveHubKey::make()), m_listener(new ILiveHubListener(kAcceptRetryMs, this)),
      m_watch(new QTimer(this)), m_totals(std::make_shared<ILiveHubPeerTotals>()),
      m_door(std::make_shared<ILiveHubDoor::Totals>())
{
    m_door->most = ILiveHubDoor::mostWaiting();
    m_watch->setInterval(kWatchMs);
    connect(m_watch, &QTimer::timeout, this, [this] {
        // Peers dropped meanwhile stay in the list until the event loop
        // deletes them.
        const std::vector<ILiveHubPeer *> peers = m_totals->peers;
        // Walks the copy, so a change to the shared list made during watch() cannot invalidate the
        // loop.
        for (ILiveHubPeer *p : peers)
            p->watch();
    });
    m_watch->start();
    connect(m_listener, &ILiveHubListener::accepted, this, &ILiveHubServer::greet);
}

ILiveHubServer::~ILiveHubServer() = default;

bool ILiveHubServer::listen(quint16 port)
{
    return m_listener->listen(port);
}

quint16 ILiveHubServer::port() const
{
    return m_listener->port();
}

QString ILiveHubServer::errorString() const
{
    return m_listener->errorString();
}

int ILiveHubServer::failedAccepts() const
{
    return m_listener->failedAccepts();
}

qint64 ILiveHubServer::bytesToWrite() const
{
    // From the sockets themselves, not from what the peers counted.
    qint64 bytes = 0;
    // findChildren() searches the whole tree, so a socket parented to a child of this server
    // counts too.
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
    // Handed from peer to peer, so that a picture offered to several of them adds its bytes once.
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

void ILiveHubServer::greet(QTcpSocket *socket)
{
    new ILiveHubDoor(socket, m_key, [this](QTcpSocket *s) { admit(s); }, m_door, this);
}

void ILiveHubServer::admit(QTcpSocket *socket)
{
    // The QPointer turns null when the hub is destroyed first. The socket is then deleted from the
    // event loop, since the caller may still be using it.
    if (!m_hub) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    new ILiveHubPeer(m_hub, socket, m_totals, this);
}
