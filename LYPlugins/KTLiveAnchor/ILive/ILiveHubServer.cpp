#include "ILiveHubServer.h"

#include "ILiveFakeHub.h"
#include "ILiveHubSession.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
class HubPeer;
}

// What the peers of one server hold together.
struct ILiveHubPeerTotals
{
    qint64 held = 0;   // of packets not yet whole
    qint64 unread = 0; // waiting unsent
    int holders = 0;   // peers for which anything waits unsent
    qint64 maxUnread = ILiveHubServer::kMaxUnreadBytes;
    int catchUpMs = ILiveHubServer::kCatchUpMs;
    std::vector<HubPeer *> peers;
};

namespace {

// Peers refused in one go; more wait for the next turn of the event loop.
constexpr int kRefuseBatch = 64;

int openSpare()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// One remote program: its socket and its session of the hub.
class HubPeer : public QObject
{
public:
    HubPeer(ILiveFakeHub *hub, QTcpSocket *socket, std::shared_ptr<ILiveHubPeerTotals> totals, QObject *parent)
        : QObject(parent), m_socket(socket),
          m_session(new ILiveHubSession(
              hub, [this](const QByteArray &head, const QByteArray &payload, bool frame) { return write(head, payload, frame); },
              this)),
          m_backlog(ILiveHubServer::kIdleMs, totals->catchUpMs), m_all(std::move(totals))
    {
        m_all->peers.push_back(this);
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &HubPeer::read);
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            countUnread();
            if (!m_backlog.taken(m_unread)) {
                qWarning() << "room hub: a peer kept" << m_unread << "bytes unread too long; dropped";
                drop();
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, &HubPeer::countUnread);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }
    ~HubPeer() override
    {
        hold(0);
        queue(0);
        m_all->peers.erase(std::find(m_all->peers.begin(), m_all->peers.end(), this));
    }

private:
    void hold(qint64 bytes)
    {
        m_all->held += bytes - m_held;
        m_held = bytes;
    }
    void queue(qint64 bytes)
    {
        m_all->unread += bytes - m_unread;
        m_all->holders += (bytes > 0) - (m_unread > 0);
        m_unread = bytes;
    }
    void countUnread() { queue(m_socket->bytesToWrite()); }
    void drop()
    {
        m_socket->abort();
        queue(0);
    }

    // Past half of what may wait for all peers, a picture goes only to a
    // peer that holds no more than the average of the peers that hold
    // anything: those that hold the most miss theirs first.
    bool frameRoom() const
    {
        return m_all->unread < m_all->maxUnread / 2 || m_unread * m_all->holders <= m_all->unread;
    }
    // What the peers that hold more than bytes hold together.
    qint64 heldAbove(qint64 bytes) const
    {
        qint64 above = 0;
        for (const HubPeer *peer : m_all->peers)
            above += peer->m_unread > bytes ? peer->m_unread : 0;
        return above;
    }
    // Whether size more bytes for this peer fit in what may wait for all
    // peers once the peers that would still hold more than this one are
    // dropped.
    bool fits(qint64 size) const
    {
        const qint64 after = m_all->unread + size;
        return after <= m_all->maxUnread || after - heldAbove(m_unread + size) <= m_all->maxUnread;
    }
    // Drops the peers that hold the most, one by one, until size more bytes
    // fit; fits(size) must hold.
    void makeRoom(qint64 size)
    {
        while (m_all->unread + size > m_all->maxUnread) {
            HubPeer *most = *std::max_element(m_all->peers.begin(), m_all->peers.end(),
                                              [](const HubPeer *a, const HubPeer *b) { return a->m_unread < b->m_unread; });
            if (most == this || most->m_unread == 0)
                return;
            qWarning() << "room hub: peers leave" << m_all->unread << "bytes unread; the one that holds the most,"
                       << most->m_unread << "bytes, dropped";
            most->drop();
        }
    }

    bool write(const QByteArray &head, const QByteArray &payload, bool frame)
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        // Past the limit, whether the peer reads on is seen from what the
        // system takes now, not from when this thread last came to write.
        if (m_socket->bytesToWrite() > ILiveHubServer::kMaxQueuedBytes) {
            m_socket->flush();
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                return false;
        }
        countUnread();
        const qint64 waiting = m_unread;
        const qint64 size = head.size() + payload.size();
        // A picture that does not fit unless this peer is charged for it is
        // skipped rather than taken at the cost of the peer.
        switch (m_backlog.admit(waiting, size, frame, frameRoom() && (!frame || fits(size)))) {
        case ILiveHubWire::Backlog::Skip:
            return true;
        case ILiveHubWire::Backlog::GiveUp:
            qWarning() << "room hub: a peer left" << waiting << "bytes unread; dropped";
            drop();
            return false;
        case ILiveHubWire::Backlog::Take:
            break;
        }
        if (!fits(size)) {
            qWarning() << "room hub: peers leave" << m_all->unread << "bytes unread; the one that would hold the most dropped";
            drop();
            return false;
        }
        makeRoom(size);
        m_socket->write(head);
        m_socket->write(payload);
        countUnread();
        return true;
    }

    void read()
    {
        bool served = m_session->receive(m_socket->readAll());
        hold(served ? m_session->heldBytes() : 0);
        if (served && m_all->held > ILiveHubServer::kMaxHeldBytes) {
            qWarning() << "room hub: peers hold" << m_all->held << "bytes of unfinished packets; one dropped";
            hold(0);
            served = false;
        }
        if (!served)
            drop();
    }

    QTcpSocket *m_socket;
    ILiveHubSession *m_session;
    ILiveHubWire::Backlog m_backlog;
    std::shared_ptr<ILiveHubPeerTotals> m_all;
    qint64 m_held = 0;   // this peer's part of m_all->held
    qint64 m_unread = 0; // this peer's part of m_all->unread
};

} // namespace

ILiveHubServer::ILiveHubServer(ILiveFakeHub *hub, QObject *parent)
    : QObject(parent), m_hub(hub), m_server(new QTcpServer(this)), m_resume(new QTimer(this)),
      m_totals(std::make_shared<ILiveHubPeerTotals>())
{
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

qint64 ILiveHubServer::unreadBytes() const
{
    // From the sockets themselves, not from what the peers counted.
    qint64 bytes = 0;
    for (const QTcpSocket *socket : findChildren<QTcpSocket *>())
        bytes += socket->bytesToWrite();
    return bytes;
}

void ILiveHubServer::setMaxUnreadBytes(qint64 bytes)
{
    m_totals->maxUnread = bytes;
}

void ILiveHubServer::setCatchUpMs(int ms)
{
    m_totals->catchUpMs = ms;
}

void ILiveHubServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (!m_hub) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new HubPeer(m_hub, socket, m_totals, this);
    }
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
