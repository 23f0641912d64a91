#pragma once

#include "LYFakeChatServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace LYTest {

// A loopback chat server speaking the Bilibili packets (16-byte big-endian
// header, JSON bodies), for testing the plug-in's receiver. It answers a join
// and every heartbeat with packets whose bodies are not JSON, as the
// platform does, records every packet a client sends, and builds chat, gift,
// entry and block messages to push.
class LYFakeBilibiliServer : public LYFakeChatServer
{
public:
    static constexpr quint32 kHeartbeat = 2;
    static constexpr quint32 kHeartbeatAnswer = 3;
    static constexpr quint32 kMessage = 5;
    static constexpr quint32 kJoin = 7;
    static constexpr quint32 kJoinAnswer = 8;

    // One packet a client sent.
    struct Request
    {
        int connection = 0;
        QByteArray header; // the 16 header bytes as sent
        quint32 packetLength = 0;
        quint16 headerLength = 0;
        quint16 version = 0;
        quint32 operation = 0;
        quint32 sequence = 0;
        QByteArray body;
        QJsonObject json; // the body read as a JSON object
    };

    LYFakeBilibiliServer();
    // Both on by default; off, those packets go unanswered.
    void setAnswerJoin(bool answer);
    void setAnswerHeartbeat(bool answer);

    QList<Request> requests() const;
    // "join", "heartbeat", or "op<n>" for any other operation.
    QList<Request> requests(const QString &kind) const;
    bool waitForJoins(int count = 1, int timeoutMs = 5000) const { return waitForFrames(QStringLiteral("join"), count, timeoutMs); }
    bool waitForHeartbeats(int count, int timeoutMs = 5000) const
    {
        return waitForFrames(QStringLiteral("heartbeat"), count, timeoutMs);
    }

    static FrameRule frameRule();
    static QByteArray packet(quint32 operation, const QByteArray &body, quint16 version = 0);
    // A message packet (operation 5) with the object as its body.
    static QByteArray message(const QJsonObject &object);
    // The same message padded to exactly packetSize bytes (an extra member
    // fills it up); unpadded when it is longer already.
    static QByteArray sized(QJsonObject object, int packetSize);
    static QByteArray joinAnswer();
    static QByteArray heartbeatAnswer(quint32 popularity = 4321);

    // Messages as the platform writes them.
    static QJsonObject danmu(const QJsonValue &uid, const QString &uname, const QString &text,
                             const QJsonValue &userLevel = 12);
    static QJsonObject gift(const QJsonValue &uid, const QString &uname, const QString &giftName,
                            const QJsonValue &giftId, const QJsonValue &num, const QJsonValue &price,
                            const QJsonValue &beatId = QStringLiteral("0"));
    // svip undefined: left out.
    static QJsonObject welcome(const QString &uname, const QJsonValue &svip = QJsonValue(QJsonValue::Undefined));
    static QJsonObject welcomeGuard(const QString &username, const QJsonValue &guardLevel = 3);
    static QJsonObject roomBlock(const QString &uname);

    // The live site's player answer naming a chat server.
    static QByteArray playerAnswer(const QString &server, const QString &port);

private:
    static Request decode(const Frame &frame);
};

} // namespace LYTest
