#include "ILiveHubServer.h"

#include "ILiveFakeHub.h"
#include "ILiveHubSession.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>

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

// One remote program: its socket and its session of the hub.
class HubPeer : public QObject
{
public:
    HubPeer(ILiveFakeHub *hub, QTcpSocket *socket, std::shared_ptr<qint64> held, QObject *parent)
        : QObject(parent), m_socket(socket),
          m_session(new ILiveHubSession(hub, [this](const QByteArray &packet, bool frame) { return write(packet, frame); }, this)),
          m_allHeld(std::move(held))
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &HubPeer::read);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }
    ~HubPeer() override { hold(0); }

private:
    void hold(qint64 bytes)
    {
        *m_allHeld += bytes - m_held;
        m_held = bytes;
    }

    bool write(const QByteArray &packet, bool frame)
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        const qint64 waiting = m_socket->bytesToWrite();
        switch (m_backlog.admit(waiting, packet.size(), frame)) {
        case ILiveHubWire::Backlog::Skip:
            return true;
        case ILiveHubWire::Backlog::GiveUp:
            qWarning() << "room hub: a peer left" << waiting << "bytes unread; dropped";
            m_socket->abort();
            return false;
        case ILiveHubWire::Backlog::Take:
            break;
        }
        m_socket->write(packet);
        return true;
    }

    void read()
    {
        bool served = m_session->receive(m_socket->readAll());
        hold(served ? m_session->heldBytes() : 0);
        if (served && *m_allHeld > ILiveHubServer::kMaxHeldBytes) {
            qWarning() << "room hub: peers hold" << *m_allHeld << "bytes of unfinished packets; one dropped";
            hold(0);
            served = false;
        }
        if (!served)
            m_socket->abort();
    }

    QTcpSocket *m_socket;
    ILiveHubSession *m_session;
    ILiveHubWire::Backlog m_backlog;
    std::shared_ptr<qint64> m_allHeld;
    qint64 m_held = 0; // this peer's part of m_allHeld
};

} // namespace

ILiveHubServer::ILiveHubServer(ILiveFakeHub *hub, QObject *parent)
    : QObject(parent), m_hub(hub), m_server(new QTcpServer(this)), m_resume(new QTimer(this)),
      m_held(std::make_shared<qint64>(0))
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

void ILiveHubServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (!m_hub) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new HubPeer(m_hub, socket, m_held, this);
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
