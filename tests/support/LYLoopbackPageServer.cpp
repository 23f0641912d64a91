/*
 * Collects each request until its header ends, then answers it with the current page or parks the
 * socket until release(). Everything runs on signals, so the owning thread needs a running event
 * loop.
 */
#include "LYLoopbackPageServer.h"

#include <QHostAddress>

namespace LYTest {

LYLoopbackPageServer::LYLoopbackPageServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LYLoopbackPageServer::onConnection);
}

bool LYLoopbackPageServer::listen()
{
    // Port 0 lets the system choose a free port, so url() is only useful after this succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString LYLoopbackPageServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void LYLoopbackPageServer::release()
{
    m_held = false;
    const auto waiting = m_waiting;
    m_waiting.clear();
    // A client that hung up while held has had its socket deleted, which leaves a null pointer
    // here.
    for (const QPointer<QTcpSocket> &s : waiting) {
        if (s)
            answer(s);
    }
}

void LYLoopbackPageServer::onConnection()
{
    // One signal can stand for several pending connections, hence the loop.
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

void LYLoopbackPageServer::onReadyRead(QTcpSocket *socket)
{
    // A header may arrive in pieces, so the part read so far is kept on the socket itself.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    if (!buffer.contains("\r\n\r\n"))
        return;
    socket->setProperty("buffer", QByteArray());
    ++m_requests;
    // Emitted before m_held is read, so a directly connected slot that calls hold() still holds
    // this very request.
    emit requestArrived();
    if (m_held)
        m_waiting.append(socket);
    else
        answer(socket);
}

void LYLoopbackPageServer::answer(QTcpSocket *socket)
{
    QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                       "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(m_page.size()) + "\r\n\r\n" + m_page;
    socket->write(reply);
    socket->disconnectFromHost();
}

} // namespace LYTest
