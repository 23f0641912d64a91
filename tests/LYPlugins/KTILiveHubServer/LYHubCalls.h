#pragma once

// What the room hub's tests send as a remote program would, and a port no
// one listens on.

#include "ILiveHubWire.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QTcpServer>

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

} // namespace LYTest
