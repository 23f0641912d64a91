#pragma once

#include "LYFakeChatServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace LYTest {

// A loopback chat server speaking the Quanmin framing (a 4-byte big-endian
// length, then the text), for testing the plug-in's receiver. It checks each
// frame a client sends against the login frame's layout byte for byte: one
// that matches is of kind "login", anything else "unexpected". It answers
// nothing (the protocol has no answers) and builds the server's frames to
// push: an outer object {"ver": 1, "chat": {"json": <inner message text>}}.
class LYFakeQuanminServer : public LYFakeChatServer
{
public:
    static const QString &loginKind();
    static const QString &unexpectedKind();

    // One login a client sent.
    struct Login
    {
        int connection = 0;
        QByteArray header; // the 4 length bytes as sent
        QString rid;
    };

    LYFakeQuanminServer();

    QList<Login> logins() const;
    bool waitForLogins(int count = 1, int timeoutMs = 5000) const
    {
        return waitForFrames(loginKind(), count, timeoutMs);
    }

    static FrameRule frameRule();
    // The login text for a rid, line by line as the protocol lays it out.
    static QByteArray loginText(const QString &rid);

    static QByteArray frame(const QByteArray &text);
    // The frame carrying inner as the "chat"."json" text; ver as given.
    static QByteArray message(const QJsonObject &inner, const QJsonValue &ver = 1);
    // type 0.
    static QByteArray chatMessage(const QJsonValue &id, const QString &nick, const QString &text, bool manager = false,
                                  const QString &pid = QStringLiteral("p-1"),
                                  const QString &avatar = QStringLiteral("http://img.test/a.png"));
    // type: the gift; text: the gift's name.
    static QByteArray giftMessage(int type, const QJsonValue &id, const QString &nick, const QString &giftName,
                                  const QJsonValue &number, const QJsonValue &count = 1,
                                  const QString &pid = QStringLiteral("p-2"));
    // type -1.
    static QByteArray entryMessage(const QString &nick, bool vip, const QString &avatar);

private:
    static QString kindOf(const Frame &frame);
};

} // namespace LYTest
