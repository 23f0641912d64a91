#include "ILiveHubServer.h"

#include "ILiveFakeHub.h"
#include "ILiveHubSession.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// One remote program: its socket and its session of the hub.
class HubPeer : public QObject
{
public:
    HubPeer(ILiveFakeHub *hub, QTcpSocket *socket, QObject *parent)
        : QObject(parent), m_socket(socket),
          m_session(new ILiveHubSession(hub, [this](const QByteArray &packet, bool frame) { return write(packet, frame); }, this))
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &HubPeer::read);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

private:
    bool write(const QByteArray &packet, bool frame)
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        const qint64 waiting = m_socket->bytesToWrite();
        if (frame) {
            if (waiting >= ILiveHubServer::kFrameBacklog)
                return true;
            m_lastFrame = packet.size();
        } else if (waiting > ILiveHubServer::kMaxQueuedBytes + m_lastFrame) {
            qWarning() << "room hub: a peer left" << waiting << "bytes unread; dropped";
            m_socket->abort();
            return false;
        }
        m_socket->write(packet);
        return true;
    }

    void read()
    {
        if (!m_session->receive(m_socket->readAll()))
            m_socket->abort();
    }

    QTcpSocket *m_socket;
    ILiveHubSession *m_session;
    qint64 m_lastFrame = 0;
};

} // namespace

ILiveHubServer::ILiveHubServer(ILiveFakeHub *hub, QObject *parent)
    : QObject(parent), m_hub(hub), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &ILiveHubServer::accept);
}

ILiveHubServer::~ILiveHubServer() = default;

bool ILiveHubServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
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
        new HubPeer(m_hub, socket, this);
    }
}
