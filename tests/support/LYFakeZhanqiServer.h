#pragma once

#include "LYFakeChatServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace LYTest {

// A loopback chat server speaking the Zhanqi framing (12-byte header, JSON
// payload), for testing the plug-in's receiver. It answers "svrisokreq"
// with "svrisokresp" and "loginreq" with "loginresp", records every frame a
// client sends (decoded; keep-alives included), and builds chat, gifts,
// fan-level notices and car entries to push.
class LYFakeZhanqiServer : public LYFakeChatServer
{
public:
    static constexpr quint16 kServerCommand = 10000;
    static constexpr quint16 kKeepAliveCommand = 10073;
    // The kind of a keep-alive frame, which has no JSON.
    static const QString &keepAliveKind();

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
    // Both on by default; off, those requests go unanswered.
    void setAnswerServerCheck(bool answer);
    void setAnswerLogin(bool answer);

    QList<Request> requests() const;
    QList<Request> requests(const QString &cmdid) const;
    int keepAliveCount() const;
    // Wait (processing the caller's events) until that many frames arrived.
    bool waitForRequests(const QString &cmdid, int count = 1, int timeoutMs = 5000) const
    {
        return waitForFrames(cmdid, count, timeoutMs);
    }
    bool waitForKeepAlives(int count, int timeoutMs = 5000) const
    {
        return waitForFrames(keepAliveKind(), count, timeoutMs);
    }

    static FrameRule frameRule();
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
    static Request decode(const Frame &frame);
};

} // namespace LYTest
