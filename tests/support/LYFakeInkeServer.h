#pragma once

#include "LYServerEnd.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>

class QObject;
class QThread;

namespace LYTest {

// A loopback socket.io (protocol version 1) chat server for the Inke
// receiver: one port answers both the HTTP handshake
//   GET /socket.io/1/?<access>   ->  "<session id>:60:60:websocket"
// and the websocket upgrade of a session it handed out
//   GET /socket.io/1/websocket/<session id>?<access>
// (an unknown session id is refused). It records every handshake and every
// websocket with its query, every text frame a client sends and the close
// code it closed with, and pushes "3:::" message frames on demand.
//
// Runs on a thread of its own, so a client blocking the test's thread is
// served too; every member may be called from any thread. Sends leave in
// call order.
class LYFakeInkeServer
{
public:
    // What a handshake gets.
    enum class Handshake {
        Answer,  // 200 with the session line
        Refuse,  // 403, no session
        Close,   // the connection closes without a byte
    };

    // One websocket a client opened.
    struct Socket
    {
        QString sessionId;
        QUrlQuery query;
        QStringList received; // text frames, in order
        bool open = true;
        int closeCode = -1;   // the code the client closed with; -1 while open or unknown
        // How many of received had come when the server's side ended
        // (endSockets()); -1 before.
        int endedAt = -1;
        // The bytes the server's system still held for the client then.
        int heldAtEnd = 0;
    };

    LYFakeInkeServer();
    ~LYFakeInkeServer();
    LYFakeInkeServer(const LYFakeInkeServer &) = delete;
    LYFakeInkeServer &operator=(const LYFakeInkeServer &) = delete;

    bool listen();
    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>", as the room-share reply names the server.
    QString address() const;

    void setHandshake(Handshake mode);
    // What a websocket upgrade gets.
    enum class Upgrade {
        Accept, // of a session handed out; others are closed at once
        Refuse, // closed at once
        Stall,  // never answered, the connection kept open
    };
    void setUpgrade(Upgrade mode);
    // Frames sent to every websocket as it opens (socket.io's "1::" by default).
    void setGreeting(const QStringList &frames);

    QList<QUrlQuery> handshakes() const;
    QList<Socket> sockets() const;
    int openSockets() const;
    // Upgrades held unanswered (Upgrade::Stall).
    int stalledUpgrades() const;
    // Text frames received on every socket, in order.
    QStringList received() const;
    int receivedCount(const QString &text) const;

    // To the latest open websocket; nothing when none is open.
    void send(const QString &frame);
    void send(const QStringList &frames);
    // Closes every open websocket from the server's side.
    void closeSockets();
    // Closes every open websocket properly, as a server's program does
    // (LYServerEnd): a close frame (going away), then, once what was sent has
    // got as far as after says, the end of the server's side (FIN). A text
    // the client sends after that is recorded (Socket::endedAt) and answered
    // with a reset, as the system answers for a closed socket.
    void endSockets(LYServerEnd::After after);
    // Into the latest open websocket, frame(0), frame(1), ... at rate a
    // second (late ones go at once), each made just before it goes, until
    // stopFlood() or that socket closes. It minds the connection's flow
    // control: nothing more goes while what it sent last is still in the
    // server's own buffer, so a client that reads slower slows it down.
    void startFlood(std::function<QString(int serial)> frame, int rate);
    void stopFlood();
    // Frames the flood has sent, and their payloads' bytes.
    int flooded() const;
    qint64 floodedBytes() const;
    // The flood holds once it has sent that many frames in all, until the
    // number is raised; it does not end for it.
    void limitFlood(int frames);
    // Times the flood had frames due but the connection's flow control held
    // them back (the client's system had no room, nor the server's).
    int floodHeldBack() const;

    // Processing the caller's events meanwhile; false on time-out.
    bool waitForSockets(int count, int timeoutMs = 30000) const;
    bool waitForReceived(const QString &text, int count = 1, int timeoutMs = 30000) const;

    static QString heartbeat() { return QStringLiteral("2::"); }
    // Frame builders: "3:::" + {"ms": messages[, "userid": userId]}.
    static QString messageFrame(const QJsonArray &messages, const QJsonValue &userId = QJsonValue::Undefined);
    static QString messageFrame(const QJsonObject &message, const QJsonValue &userId = QJsonValue::Undefined);
    static QJsonObject from(const QString &nick, const QJsonValue &level);
    static QJsonObject chat(const QString &nick, const QJsonValue &level, const QString &text);
    static QJsonObject gift(const QString &nick, const QJsonValue &level, const QString &giftName,
                            const QJsonValue &giftId, const QJsonValue &repeat, const QJsonValue &exp,
                            const QString &caption = QString());
    static QJsonObject entry(const QString &notice);
    static QJsonObject line(const QString &nick, const QString &text);

private:
    struct Impl;

    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; // lives on m_thread
    Impl *m_impl = nullptr;
    quint16 m_port = 0;
};

} // namespace LYTest
