#pragma once

// What the room hub's tests send as a remote program would, a port no one
// listens on, and a hub on loopback for each test.

#include "ILiveFakeHub.h"
#include "ILiveHubDoor.h"
#include "ILiveHubServer.h"
#include "ILiveHubWire.h"
#include "LYFreePort.h"
#include "LYWaitFor.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LYTest {

// Packets as a peer sends them, all in one write.
inline QByteArray packets(const QList<QJsonObject> &headers)
{
    QByteArray bytes;
    for (const QJsonObject &h : headers)
        bytes += ILiveHubWire::encode(h);
    return bytes;
}

// The calls that seat a remote program in room (operation createRoom or
// joinRoom), numbered from 1.
inline QList<QJsonObject> seatIn(const char *id, const char *operation, int room)
{
    return {{{"op", "iLiveInit"}, {"req", 1}, {"appId", 1400}},
            {{"op", "iLiveLogin"}, {"req", 2}, {"id", id}, {"sig", "sig"}},
            {{"op", operation}, {"req", 3}, {"room", room}}};
}

// The next packet at the hub's door, read off alone once it is whole (the
// hub sends nothing behind its challenge before the proof); nothing while it
// is not, or is larger than a packet of the door may be.
inline std::optional<ILiveHubWire::Packet> readDoorPacket(QTcpSocket &socket)
{
    char head[8];
    if (socket.peek(head, 8) != 8)
        return std::nullopt;
    const qint64 size = 8 + qint64(qFromBigEndian<quint32>(head)) + qFromBigEndian<quint32>(head + 4);
    if (size > 8 + ILiveHubLimits::kMaxDoorHeader || socket.bytesAvailable() < size)
        return std::nullopt;
    ILiveHubWire::Reader reader;
    reader.append(socket.read(size));
    return reader.next();
}

// The next packet at the hub's door, waited for while the socket connects
// and the hub keeps it; nothing when it was closed first or none came in
// time.
inline std::optional<ILiveHubWire::Packet> awaitDoorPacket(QTcpSocket &socket, int timeoutMs = 60000)
{
    std::optional<ILiveHubWire::Packet> packet;
    waitFor([&] { return bool(packet = readDoorPacket(socket)) || socket.state() == QAbstractSocket::UnconnectedState; },
            timeoutMs);
    return packet;
}

// The rest of a program's way through the door once its hello is sent: the
// hub's challenge, the proof, the welcome. Empty once welcomed; else where
// it stopped.
inline QString finishEntry(QTcpSocket &socket, ILiveHubDoor::Knock &knock, int timeoutMs = 60000)
{
    const auto challenge = awaitDoorPacket(socket, timeoutMs);
    if (!challenge)
        return QStringLiteral("closed at the door before the hub's challenge");
    if (knock.take(challenge->header) != ILiveHubDoor::Knock::Answer)
        return QStringLiteral("the hub did not prove that it holds the key");
    socket.write(knock.answer());
    const auto welcome = awaitDoorPacket(socket, timeoutMs);
    if (!welcome || !ILiveHubDoor::isWelcome(welcome->header))
        return QStringLiteral("closed at the door after its proof");
    return QString();
}

// Takes a socket of the test's own through the hub's door, as a program of
// the user does, with key: its hello, the hub's challenge read off it, its
// proof. The welcome and all after it are left to the test. False when the
// hub did not prove that it holds key.
inline bool enterHub(QTcpSocket &socket, const QByteArray &key, int timeoutMs = 20000)
{
    if (!waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs))
        return false;
    ILiveHubDoor::Knock knock(key);
    socket.write(knock.hello());
    std::optional<ILiveHubWire::Packet> challenge;
    if (!waitFor([&] { return bool(challenge = readDoorPacket(socket)); }, timeoutMs)
        || knock.take(challenge->header) != ILiveHubDoor::Knock::Answer)
        return false;
    return socket.write(knock.answer()) > 0;
}

// Raw loopback connections to a port, made without the calling thread's
// event loop (a hub in that thread takes none of them meanwhile), all closed
// with this.
struct LYRawCrowd
{
    explicit LYRawCrowd(quint16 port)
    {
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~LYRawCrowd()
    {
        for (int fd : fds)
            ::close(fd);
    }
    LYRawCrowd(const LYRawCrowd &) = delete;
    LYRawCrowd &operator=(const LYRawCrowd &) = delete;
    // A new connection, then bytes written on it. Blocking: true once the
    // system made it and took the bytes. Else true once it is under way (the
    // system may hold it without answering yet); bytes must then be empty.
    bool add(bool blocking, const QByteArray &bytes = QByteArray())
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
        if (fd < 0)
            return false;
        fds.push_back(fd);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0)
            return !blocking && errno == EINPROGRESS && bytes.isEmpty();
        return bytes.isEmpty() || ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    }
    sockaddr_in to{};
    std::vector<int> fds;
};

// A fake hub served on a loopback port: a test's open() in its init(),
// close() in its cleanup().
struct LYHubOnLoopback
{
    // framePeriodMs 0 keeps the fake's own period.
    bool open(int framePeriodMs = 0)
    {
        hub = std::make_unique<ILiveFakeHub>();
        if (framePeriodMs > 0)
            hub->setFramePeriodMs(framePeriodMs);
        server = std::make_unique<ILiveHubServer>(hub.get());
        return server->listen();
    }
    void close()
    {
        server.reset();
        hub.reset();
    }

    std::unique_ptr<ILiveFakeHub> hub;
    std::unique_ptr<ILiveHubServer> server;
};

} // namespace LYTest
