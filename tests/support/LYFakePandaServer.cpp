/*
 * Plays the server side of the Panda chat protocol on top of LYFakeChatServer. frameRule() tells
 * the base class where a client's frame ends, kindOf() names the frame, and the answer registered
 * for that name is what the client gets; refused logins have none registered. The expected login
 * is set by the test and read on the server thread, so m_mutex guards it. The static builders all
 * end in wrap(), except the bare heartbeat answer.
 */
#include "LYFakePandaServer.h"

#include <QJsonDocument>
#include <QMutexLocker>

namespace LYTest {

namespace {

// In the order of the body's lines: kindOf() compares by position, and expectLogin() builds its
// list in the same order.
const QStringList kLoginKeys = {QStringLiteral("u:"),    QStringLiteral("k:"),    QStringLiteral("t:"),
                                QStringLiteral("ts:"),   QStringLiteral("sign:"), QStringLiteral("authtype:")};

QJsonObject sender(const QJsonValue &rid, const QString &nickName, const QJsonValue &level = QStringLiteral("1"))
{
    return {{QStringLiteral("rid"), rid},
            {QStringLiteral("nickName"), nickName},
            {QStringLiteral("level"), level},
            {QStringLiteral("identity"), QStringLiteral("30")}};
}

} // namespace

// The base class receives the lambda before m_mutex and m_expected are constructed, so it may only
// store it here; kindOf() must not run until construction is over.
LYFakePandaServer::LYFakePandaServer()
    : LYFakeChatServer(frameRule(), [this](const Frame &frame) { return kindOf(frame); })
{
    setAnswer(loginKind(), message(QStringLiteral("0"), {{QStringLiteral("ok"), 1}}));
    setAnswerHeartbeats(true);
}

void LYFakePandaServer::expectLogin(const QString &rid, const QString &appid, const QString &ts, const QString &sign,
                                    const QString &authType)
{
    QMutexLocker lock(&m_mutex);
    m_expected = QStringList{QStringLiteral("u:") + rid + QLatin1Char('@') + appid, QStringLiteral("k:1"),
                             QStringLiteral("t:30"),           QStringLiteral("ts:") + ts,
                             QStringLiteral("sign:") + sign,   QStringLiteral("authtype:") + authType};
}

void LYFakePandaServer::setAnswerHeartbeats(bool answer)
{
    setAnswer(heartbeatKind(), answer ? heartbeatAnswer() : QByteArray());
}

// Server thread, from inside the framing.
QString LYFakePandaServer::kindOf(const Frame &frame) const
{
    if (frame.header.size() == 4)
        return heartbeatKind();
    const QStringList lines = loginLines(frame);
    QMutexLocker lock(&m_mutex);
    // With an expected login set, the lines must match exactly and in order; the checks on keys
    // and announced length below serve only when none is set.
    if (!m_expected.isEmpty())
        return lines == m_expected ? loginKind() : refusedLoginKind();
    if (lines.size() != kLoginKeys.size() || announcedLength(frame) != frame.payload.size())
        return refusedLoginKind();
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).startsWith(kLoginKeys.at(i)))
            return refusedLoginKind();
    }
    return loginKind();
}

QStringList LYFakePandaServer::loginLines(const Frame &frame)
{
    return QString::fromUtf8(frame.payload).split(QLatin1Char('\n'));
}

int LYFakePandaServer::announcedLength(const Frame &frame)
{
    // -1 can never equal a payload size, so a header too short to hold a length fails the
    // comparison in kindOf().
    return frame.header.size() < 6 ? -1 : int(readNumber(frame.header, 4, 2, true));
}

// 00 06 00 00: a heartbeat; 00 06 00 02 and a body length: a login.
LYFakeChatServer::FrameRule LYFakePandaServer::frameRule()
{
    FrameRule rule;
    rule.headerSize = 6;
    // Returns the whole frame's size, 0 while more bytes are needed, or -1 for bytes that fit
    // neither frame. The heartbeat is settled at 4 bytes, before the 6-byte check, or it would
    // wait for two bytes that do not belong to it. A login header 00 06 00 02 00 50 gives 6 + 80 =
    // 86.
    rule.sizeOf = [](const QByteArray &b) {
        if (b.size() < 4)
            return 0;
        if (b.at(0) != 0 || b.at(1) != 6 || b.at(2) != 0)
            return -1;
        if (b.at(3) == 0)
            return 4;
        if (b.at(3) != 2)
            return -1;
        if (b.size() < 6)
            return 0;
        return 6 + int(readNumber(b, 4, 2, true));
    };
    return rule;
}

QByteArray LYFakePandaServer::heartbeatAnswer()
{
    // The size is given because the bytes begin with a zero, where a plain C string would end.
    return QByteArray("\x00\x06\x00\x06", 4);
}

QByteArray LYFakePandaServer::wrap(const QByteArray &json)
{
    // Kind, a length, stamps, and the object's own length last.
    QByteArray header("\x00\x06\x00\x03\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00", 16);
    // Counts the 12 header bytes from offset 4 on plus the object: 123 bytes of JSON give 135,
    // written 00 87. Two bytes hold this for objects of up to 65523 bytes.
    writeNumber(header, 4, 2, true, quint32(json.size() + 12));
    writeNumber(header, 12, 4, true, quint32(json.size()));
    return header + json;
}

QByteArray LYFakePandaServer::message(const QJsonValue &type, const QJsonObject &data)
{
    const QJsonObject object{{QStringLiteral("type"), type},
                             {QStringLiteral("time"), 1500000000},
                             {QStringLiteral("data"), data}};
    return wrap(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray LYFakePandaServer::chatMessage(const QJsonValue &rid, const QString &nickName, const QString &content,
                                          const QJsonValue &level)
{
    return message(QStringLiteral("1"),
                   {{QStringLiteral("from"), sender(rid, nickName, level)}, {QStringLiteral("content"), content}});
}

QByteArray LYFakePandaServer::bambooMessage(const QJsonValue &rid, const QString &nickName, const QJsonValue &bamboos)
{
    return message(QStringLiteral("206"), {{QStringLiteral("from"), sender(rid, nickName)}, {QStringLiteral("content"), bamboos}});
}

QByteArray LYFakePandaServer::giftMessage(const QJsonValue &rid, const QString &nickName, const QString &giftName,
                                          const QJsonValue &price, const QJsonValue &count)
{
    const QJsonObject pic{{QStringLiteral("pc"), QJsonObject{{QStringLiteral("chat"), QStringLiteral("https://gift.example/pc.png")},
                                                             {QStringLiteral("effect"), QStringLiteral("https://gift.example/fx.gif")}}}};
    const QJsonObject content{{QStringLiteral("id"), QStringLiteral("59e5f0")},
                              {QStringLiteral("name"), giftName},
                              {QStringLiteral("price"), price},
                              {QStringLiteral("count"), count},
                              {QStringLiteral("avatar"), QStringLiteral("https://avatar.example/u.png")},
                              {QStringLiteral("pic"), pic}};
    return message(QStringLiteral("306"), {{QStringLiteral("from"), sender(rid, nickName)}, {QStringLiteral("content"), content}});
}

// Each "x" adds exactly one byte, so the size cannot step over 123. With an empty name and content
// the object takes 95 bytes, so "Ann" leaves room for 25 letters. A name of more than 28 bytes is
// too long from the start and gives an empty result, which callers have to expect.
QByteArray LYFakePandaServer::chatMessageOf123Bytes(const QString &nickName)
{
    const QJsonObject from = sender(QStringLiteral("7"), nickName);
    QString content;
    for (;;) {
        const QJsonObject object{{QStringLiteral("type"), QStringLiteral("1")},
                                 {QStringLiteral("data"), QJsonObject{{QStringLiteral("from"), from},
                                                                      {QStringLiteral("content"), content}}}};
        const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
        if (json.size() >= 123)
            return json.size() == 123 ? wrap(json) : QByteArray();
        content += QLatin1Char('x');
    }
}

} // namespace LYTest
