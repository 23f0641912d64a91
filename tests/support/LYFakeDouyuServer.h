#pragma once

#include "LYFakeChatServer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace LYTest {

// A loopback chat server speaking the Douyu framing and key/value text, for
// testing the plug-in's receiver. It answers every login request with a
// "loginres" message, records every frame a client sends (decoded), and
// builds chat, gift, entry and error messages to push.
//
// Its key/value code is written here on its own, from the text layout, so
// it does not share a fault with the code under test.
class LYFakeDouyuServer : public LYFakeChatServer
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

    // On by default; off, login requests go unanswered.
    void setAnswerLogin(bool answer);

    QList<Request> requests() const;
    QList<Request> requests(const QString &type) const;
    // Waits (processing the caller's events) until count frames of that type arrived.
    bool waitForRequests(const QString &type, int count = 1, int timeoutMs = 5000) const
    {
        return waitForFrames(type, count, timeoutMs);
    }

    static FrameRule frameRule();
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
    static Request decode(const Frame &frame);
};

} // namespace LYTest
