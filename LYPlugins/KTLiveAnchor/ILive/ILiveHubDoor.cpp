#include "ILiveHubDoor.h"

#include "ILiveHubKey.h"
#include "ILiveHubWire.h"
#include "LYJsonText.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>

ILiveHubDoor::ILiveHubDoor(QTcpSocket *socket, const QByteArray &key, std::function<void(QTcpSocket *)> admit,
                           std::shared_ptr<Totals> totals, QObject *parent)
    : QObject(parent), m_socket(socket), m_key(key), m_admit(std::move(admit)), m_totals(std::move(totals)),
      m_timer(new QTimer(this))
{
    ++m_totals->waiting;
    socket->setParent(this);
    // What a stranger sends beyond that stays with the system.
    socket->setReadBufferSize(kReadBufferBytes);
    connect(socket, &QTcpSocket::readyRead, this, &ILiveHubDoor::read);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        m_done = m_closed = true;
        deleteLater();
    });
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { refuse("no hello within a second"); });
    m_timer->start(kWaitMs);
    // Bytes may have come with the connection.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &ILiveHubDoor::read, Qt::QueuedConnection);
}

ILiveHubDoor::~ILiveHubDoor()
{
    --m_totals->waiting;
}

QByteArray ILiveHubDoor::hello(const QByteArray &key)
{
    return ILiveHubWire::encode({{QStringLiteral("op"), QStringLiteral("hello")},
                                 {QStringLiteral("key"), QString::fromLatin1(key)}});
}

QByteArray ILiveHubDoor::welcome()
{
    return ILiveHubWire::encode({{QStringLiteral("ev"), QStringLiteral("welcome")}});
}

bool ILiveHubDoor::isWelcome(const QJsonObject &header)
{
    return header.value(QLatin1String("ev")) == QLatin1String("welcome");
}

void ILiveHubDoor::read()
{
    if (m_done)
        return;
    m_totals->mostTaken = std::max(m_totals->mostTaken, m_read + m_socket->bytesAvailable());
    if (m_header < 0) {
        if (m_socket->bytesAvailable() < 8)
            return;
        char head[8];
        m_read += m_socket->read(head, sizeof head);
        const quint32 header = qFromBigEndian<quint32>(head);
        const quint32 payload = qFromBigEndian<quint32>(head + 4);
        if (header == 0 || header > quint32(kMaxHelloHeader) || payload != 0) {
            refuse("its first packet is no hello");
            return;
        }
        m_header = int(header);
    }
    if (m_socket->bytesAvailable() < m_header)
        return;
    const QByteArray text = m_socket->read(m_header);
    m_read += text.size();
    QJsonObject o;
    if (!LYJsonText::parseObject(text.constData(), text.size(), &o) || o.value(QLatin1String("op")) != QLatin1String("hello")) {
        refuse("its first packet is no hello");
        return;
    }
    if (!ILiveHubKey::same(o.value(QLatin1String("key")).toString().toLatin1(), m_key)) {
        refuse("its hello does not carry the hub's key");
        return;
    }
    letIn();
}

void ILiveHubDoor::refuse(const char *why)
{
    if (m_closed)
        return;
    m_done = m_closed = true;
    ++m_totals->refused;
    if (!m_totals->logged.isValid() || m_totals->logged.hasExpired(kLogEveryMs)) {
        qWarning().nospace() << "room hub: a connection was closed at the door (" << why << "); "
                             << m_totals->refused << " in all since the last such line";
        m_totals->refused = 0;
        m_totals->logged.start();
    }
    m_socket->abort();
    deleteLater();
}

void ILiveHubDoor::letIn()
{
    m_done = true;
    m_socket->write(welcome());
    m_socket->flush();
    // The peer starts with nothing of the door's waiting in the socket.
    if (m_socket->bytesToWrite() == 0) {
        handOver();
        return;
    }
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_socket->bytesToWrite() == 0)
            handOver();
    });
}

void ILiveHubDoor::handOver()
{
    m_closed = true;
    m_timer->stop();
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    m_socket->setParent(nullptr);
    m_admit(m_socket);
    deleteLater();
}
