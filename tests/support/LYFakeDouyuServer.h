#pragma once

#include "LYFakeTcpServer.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QVector>

namespace LYTest {

// A loopback chat server speaking the Douyu framing and key/value text, for
// testing the plug-in's receiver. It answers every login request with a
// "loginres" message, records every frame a client sends (decoded), and
// pushes chat, gift, entry and error messages on demand: whole, several in
// one write, or cut into separate writes.
//
// Its framing and key/value code is written here on its own, from the byte
// layout, so it does not share a fault with the code under test.
class LYFakeDouyuServer
{
public:
    using Pairs = QList<QPair<QString, QString>>;

    // One frame a client sent.
    struct Request
    {
        int connection = 0;
        quint16 messageType = 0; // the header's type field
        QByteArray payload;      // as sent, closing zero byte included
        Pairs pairs;             // the payload read as key/value text
        QString value(const QString &key) const;
        QString type() const { return value(QStringLiteral("type")); }
    };

    LYFakeDouyuServer();
    LYFakeDouyuServer(const LYFakeDouyuServer &) = delete;
    LYFakeDouyuServer &operator=(const LYFakeDouyuServer &) = delete;

    bool listen() { return m_tcp.listen(); }
    quint16 port() const { return m_tcp.port(); }
    static const char *host() { return LYFakeTcpServer::host(); }
    LYFakeTcpServer &tcp() { return m_tcp; }

    // On by default; off, login requests go unanswered.
    void setAnswerLogin(bool answer);

    QList<Request> requests() const;
    QList<Request> requests(const QString &type) const;
    // Waits (processing the caller's events) until count frames of that type arrived.
    bool waitForRequests(const QString &type, int count = 1, int timeoutMs = 5000) const;
    int connectionCount() const { return m_tcp.connectionCount(); }
    bool waitForConnections(int count, int timeoutMs = 5000) const { return m_tcp.waitForConnections(count, timeoutMs); }

    // connection -1: the latest accepted.
    void push(const QByteArray &bytes, int connection = -1);
    // The bytes in separate writes of pieceSize bytes, pauseMs apart.
    void pushSplit(const QByteArray &bytes, int pieceSize, int pauseMs = 2, int connection = -1);
    void closeConnection(int connection = -1) { m_tcp.closeConnection(connection); }

    // A server frame (type 690) around the pairs, escaped, with a closing zero byte.
    static QByteArray frame(const Pairs &pairs, quint16 messageType = 690);
    static QByteArray escape(const QString &text);
    static QByteArray loginAnswer();
    static QByteArray chatMessage(const QString &uid, const QString &nn, const QString &txt,
                                  const QString &level = QStringLiteral("10"), const QString &ic = QString());
    static QByteArray giftMessage(const QString &uid, const QString &nn, const QString &gfid,
                                  const QString &gfcnt = QStringLiteral("1"), const QString &hits = QStringLiteral("1"),
                                  const QString &level = QStringLiteral("10"), const QString &ic = QString());
    static QByteArray entryMessage(const QString &uid, const QString &nn, const QString &nl,
                                   const QString &level = QStringLiteral("10"), const QString &ic = QString());
    static QByteArray errorMessage(const QString &code = QStringLiteral("51"));

private:
    QByteArray handle(int connection, const QByteArray &chunk);

    mutable QMutex m_mutex; // guards everything below but m_tcp
    QVector<QByteArray> m_pending; // per connection: bytes of an incomplete frame
    QList<Request> m_requests;
    bool m_answerLogin = true;
    // Last, so it is destroyed first: its thread runs handle(), which uses
    // the members above, until it is joined.
    LYFakeTcpServer m_tcp;
};

} // namespace LYTest
