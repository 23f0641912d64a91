#pragma once

#include "LYFakeChatServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace LYTest {

// A loopback chat server speaking the Panda protocol, for testing the
// plug-in's receiver. It cuts what a client sends into heartbeats (4 bytes)
// and logins (6-byte header with a 2-byte big-endian body length, body of
// text lines), checks each login against the credentials it expects, answers
// a good login and every heartbeat, and builds the server's messages: JSON
// objects behind binary header bytes, ready to push whole, batched or split.
class LYFakePandaServer : public LYFakeChatServer
{
public:
    // Frame kinds.
    static QString heartbeatKind() { return QStringLiteral("heartbeat"); }
    static QString loginKind() { return QStringLiteral("login"); }
    // A login whose lines are not the expected ones: not answered.
    static QString refusedLoginKind() { return QStringLiteral("refused login"); }

    LYFakePandaServer();

    // The login body's six lines this server accepts; unset, any login with
    // six lines of the right keys is accepted.
    void expectLogin(const QString &rid, const QString &appid, const QString &ts, const QString &sign,
                     const QString &authType);
    // Off: the heartbeats go unanswered (a server that stopped answering).
    void setAnswerHeartbeats(bool answer);

    // The body lines of a login frame, and the length its header announced.
    static QStringList loginLines(const Frame &frame);
    static int announcedLength(const Frame &frame);
    bool waitForLogins(int count = 1, int timeoutMs = 5000) const { return waitForFrames(loginKind(), count, timeoutMs); }
    bool waitForHeartbeats(int count, int timeoutMs = 5000) const
    {
        return waitForFrames(heartbeatKind(), count, timeoutMs);
    }

    static FrameRule frameRule();
    // The server's answer to a heartbeat: four bytes, no JSON.
    static QByteArray heartbeatAnswer();
    // json behind the binary header (kind, lengths, stamps) the platform puts
    // before every message. The byte right before the object is the object's
    // length modulo 256: 0x7B ("{") for an object of 123 bytes.
    static QByteArray wrap(const QByteArray &json);
    static QByteArray message(const QJsonValue &type, const QJsonObject &data);
    static QByteArray chatMessage(const QJsonValue &rid, const QString &nickName, const QString &content,
                                  const QJsonValue &level = QStringLiteral("1"));
    static QByteArray bambooMessage(const QJsonValue &rid, const QString &nickName, const QJsonValue &bamboos);
    static QByteArray giftMessage(const QJsonValue &rid, const QString &nickName, const QString &giftName,
                                  const QJsonValue &price, const QJsonValue &count);
    // A chat message whose JSON is exactly 123 bytes long.
    static QByteArray chatMessageOf123Bytes(const QString &nickName);

private:
    QString kindOf(const Frame &frame) const;

    mutable QMutex m_mutex;
    QStringList m_expected;
};

} // namespace LYTest
