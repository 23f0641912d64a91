/*
 * Builds and reads frames of a 12-byte header and a JSON payload on top of the generic chat
 * server. The constructor hands that server the rule for cutting the stream into frames and a
 * function that gives a frame its kind: its cmdid, or a marker for keep-alives. Answers, waits and
 * the keep-alive count go by that kind. The static builders return complete frames, ready to push.
 */
#include "LYFakeZhanqiServer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace LYTest {

// A frame without JSON has an empty cmdid, so keep-alives get a kind of their own, by which they
// can be waited for and counted.
const QString &LYFakeZhanqiServer::keepAliveKind()
{
    static const QString kind = QStringLiteral("(keep-alive)");
    return kind;
}

LYFakeZhanqiServer::LYFakeZhanqiServer()
    : LYFakeChatServer(frameRule(), [](const Frame &frame) {
        const Request request = decode(frame);
        return request.isKeepAlive() ? keepAliveKind() : request.cmdid();
    })
{
    setAnswerServerCheck(true);
    setAnswerLogin(true);
}

// An empty array is how an answer is turned off.
void LYFakeZhanqiServer::setAnswerServerCheck(bool answer)
{
    setAnswer(QStringLiteral("svrisokreq"), answer ? serverCheckAnswer() : QByteArray());
}

void LYFakeZhanqiServer::setAnswerLogin(bool answer)
{
    setAnswer(QStringLiteral("loginreq"), answer ? loginAnswer() : QByteArray());
}

// Offsets and widths must agree with frameRule() and frame(): length at 6, command at 10, payload
// from 12. A payload that is empty, broken or not an object gives an empty json, hence an empty
// cmdid().
LYFakeZhanqiServer::Request LYFakeZhanqiServer::decode(const Frame &frame)
{
    Request request;
    request.connection = frame.connection;
    request.header = frame.header;
    request.length = readNumber(frame.header, 6, 4, false);
    request.command = quint16(readNumber(frame.header, 10, 2, false));
    request.payload = frame.payload;
    request.json = QJsonDocument::fromJson(frame.payload).object();
    return request;
}

QList<LYFakeZhanqiServer::Request> LYFakeZhanqiServer::requests() const
{
    QList<Request> out;
    for (const Frame &frame : frames())
        out.append(decode(frame));
    return out;
}

// Compares the cmdid, not the kind: keep-alives don't match keepAliveKind() here but do match an
// empty string, as do other frames without a cmdid.
QList<LYFakeZhanqiServer::Request> LYFakeZhanqiServer::requests(const QString &cmdid) const
{
    QList<Request> out;
    for (const Request &r : requests()) {
        if (r.cmdid() == cmdid)
            out.append(r);
    }
    return out;
}

// A frame with the keep-alive command but a payload is not counted, since isKeepAlive() wants the
// payload empty.
int LYFakeZhanqiServer::keepAliveCount() const
{
    return frames(keepAliveKind()).size();
}

// Two magic bytes, four zero bytes, the payload's length, the command.
LYFakeChatServer::FrameRule LYFakeZhanqiServer::frameRule()
{
    return FrameRule::bodyLength(12, 6, 4, false);
}

QByteArray LYFakeZhanqiServer::frame(const QByteArray &payload, quint16 command)
{
    QByteArray out(12, '\0');
    out[0] = char(0xBB);
    out[1] = char(0xCC);
    writeNumber(out, 10, 2, false, command);
    out += payload;
    // Comes last, when the payload is in place: the 23 bytes of {"cmdid":"svrisokresp"} make a
    // 35-byte frame whose length field says 23.
    frameRule().writeLength(out);
    return out;
}

// QJsonObject keeps its members sorted by key, so the bytes don't follow the order written in the
// builders: a chatmessage starts with ava.
QByteArray LYFakeZhanqiServer::message(const QJsonObject &object, quint16 command)
{
    return frame(QJsonDocument(object).toJson(QJsonDocument::Compact), command);
}

QByteArray LYFakeZhanqiServer::serverCheckAnswer()
{
    return message({{QStringLiteral("cmdid"), QStringLiteral("svrisokresp")}});
}

QByteArray LYFakeZhanqiServer::loginAnswer()
{
    return message({{QStringLiteral("cmdid"), QStringLiteral("loginresp")}, {QStringLiteral("code"), 0}});
}

QByteArray LYFakeZhanqiServer::userOnline()
{
    return message({{QStringLiteral("cmdid"), QStringLiteral("useronline")}, {QStringLiteral("count"), 1234}});
}

// fromuid and level are QJsonValue, so a test can send either as a number or as a string.
QByteArray LYFakeZhanqiServer::chatMessage(const QJsonValue &fromuid, const QString &fromname, const QString &content,
                                           const QJsonValue &level, int guard, const QString &ava)
{
    return message({{QStringLiteral("cmdid"), QStringLiteral("chatmessage")},
                    {QStringLiteral("fromuid"), fromuid},
                    {QStringLiteral("fromname"), fromname},
                    {QStringLiteral("content"), content},
                    {QStringLiteral("level"), level},
                    {QStringLiteral("guard"), guard},
                    {QStringLiteral("ava"), ava}});
}

QByteArray LYFakeZhanqiServer::giftMessage(const QJsonValue &roomid, const QJsonValue &uid, const QString &nickname,
                                           const QJsonValue &giftId, const QString &giftName, const QJsonValue &count)
{
    // The gift's members sit one level down, under data; a chatmessage has its members beside
    // cmdid.
    const QJsonObject data{{QStringLiteral("roomid"), roomid},       {QStringLiteral("uid"), uid},
                           {QStringLiteral("nickname"), nickname},   {QStringLiteral("id"), giftId},
                           {QStringLiteral("name"), giftName},       {QStringLiteral("count"), count},
                           {QStringLiteral("action"), QStringLiteral("送")},
                           {QStringLiteral("classifier"), QStringLiteral("个")}};
    return message({{QStringLiteral("cmdid"), QStringLiteral("Gift.Use")}, {QStringLiteral("data"), data}});
}

QByteArray LYFakeZhanqiServer::fansLevelNotice(const QString &fansname)
{
    return message({{QStringLiteral("cmdid"), QStringLiteral("notefanslevel")},
                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("fansname"), fansname}}}});
}

QByteArray LYFakeZhanqiServer::carShow(const QString &name, const QString &action)
{
    return message({{QStringLiteral("cmdid"), QStringLiteral("Car.Show")},
                    {QStringLiteral("data"),
                     QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("action"), action}}}});
}

// Gives the Base64 of {"list":[{"ip":...,"port":...}]}. The port keeps its JSON type: 80 stays a
// number and "80" a string. Base64 is plain ASCII, so fromLatin1 loses nothing.
QString LYFakeZhanqiServer::serversValue(const QString &ip, const QJsonValue &port)
{
    const QJsonObject list{{QStringLiteral("list"),
                            QJsonArray{QJsonObject{{QStringLiteral("ip"), ip}, {QStringLiteral("port"), port}}}}};
    return QString::fromLatin1(QJsonDocument(list).toJson(QJsonDocument::Compact).toBase64());
}

} // namespace LYTest
