#pragma once

// What the room hub's tests send as a remote program would, a port no one
// listens on, and a hub on loopback for each test.

#include "ILiveFakeHub.h"
#include "ILiveHubServer.h"
#include "ILiveHubWire.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QTcpServer>

#include <memory>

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

// A loopback port that was free a moment ago.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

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
