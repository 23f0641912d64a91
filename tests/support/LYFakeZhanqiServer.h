#pragma once

#include "LYFakeTcpServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVector>

#include <functional>

namespace LYTest {

// A loopback chat server speaking the Zhanqi framing (12-byte header, JSON
// payload), for testing the plug-in's receiver. It answers "svrisokreq"
// with "svrisokresp" and "loginreq" with "loginresp", records every frame a
// client sends (decoded; keep-alives included), and pushes chat, gifts,
// fan-level notices and car entries on demand: whole, several in one write,
// or cut into separate writes. It can close a connection.
//
// Its framing is written here on its own, from the byte layout, so it does
// not share a fault with the code under test.
class LYFakeZhanqiServer
{
public:
    static constexpr quint16 kServerCommand = 10000;
    static constexpr quint16 kKeepAliveCommand = 10073;

    // One frame a client sent.
    struct Request
    {
        int connection = 0;
        QByteArray header;  // the 12 header bytes as sent
        quint16 command = 0;
        quint32 length = 0; // the header's length field
        QByteArray payload;
        QJsonObject json;   // the payload read as a JSON object
        QString cmdid() const { return json.value(QStringLiteral("cmdid")).toString(); }
        bool isKeepAlive() const { return command == kKeepAliveCommand && payload.isEmpty(); }
    };

    LYFakeZhanqiServer();
    LYFakeZhanqiServer(const LYFakeZhanqiServer &) = delete;
    LYFakeZhanqiServer &operator=(const LYFakeZhanqiServer &) = delete;

    bool listen() { return m_tcp.listen(); }
    quint16 port() const { return m_tcp.port(); }
    static const char *host() { return LYFakeTcpServer::host(); }
    LYFakeTcpServer &tcp() { return m_tcp; }

    // Both on by default; off, those requests go unanswered.
    void setAnswerServerCheck(bool answer);
    void setAnswerLogin(bool answer);

    QList<Request> requests() const;
    QList<Request> requests(const QString &cmdid) const;
    int keepAliveCount() const;
    // Wait (processing the caller's events) until that many frames arrived.
    bool waitForRequests(const QString &cmdid, int count = 1, int timeoutMs = 5000) const;
    bool waitForKeepAlives(int count, int timeoutMs = 5000) const;
    int connectionCount() const { return m_tcp.connectionCount(); }
    bool waitForConnections(int count, int timeoutMs = 5000) const { return m_tcp.waitForConnections(count, timeoutMs); }

    // connection -1: the latest accepted.
    void push(const QByteArray &bytes, int connection = -1);
    // The bytes in separate writes of pieceSize bytes, pauseMs apart.
    void pushSplit(const QByteArray &bytes, int pieceSize, int pauseMs = 2, int connection = -1);
    void closeConnection(int connection = -1) { m_tcp.closeConnection(connection); }

    static QByteArray frame(const QByteArray &payload, quint16 command = kServerCommand);
    static QByteArray message(const QJsonObject &object, quint16 command = kServerCommand);
    static QByteArray serverCheckAnswer();
    static QByteArray loginAnswer();
    static QByteArray userOnline();
    // guard > 0: a room manager; an empty ava: shown as the anchor.
    static QByteArray chatMessage(const QJsonValue &fromuid, const QString &fromname, const QString &content,
                                  const QJsonValue &level = 10, int guard = 0,
                                  const QString &ava = QStringLiteral("face/1.png"));
    static QByteArray giftMessage(const QJsonValue &roomid, const QJsonValue &uid, const QString &nickname,
                                  const QJsonValue &giftId, const QString &giftName, const QJsonValue &count = 1);
    static QByteArray fansLevelNotice(const QString &fansname);
    static QByteArray carShow(const QString &name, const QString &action);
    // A room description's "Servers" value naming one chat server.
    static QString serversValue(const QString &ip, const QJsonValue &port);

private:
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
    QByteArray handle(int connection, const QByteArray &chunk);

    LYFakeTcpServer m_tcp;
    mutable QMutex m_mutex; // guards everything below
    QVector<QByteArray> m_pending; // per connection: bytes of an incomplete frame
    QList<Request> m_requests;
    bool m_answerServerCheck = true;
    bool m_answerLogin = true;
};

} // namespace LYTest
