/*
 * Builds and reads the binary packets of the Bilibili chat protocol for a loopback test server.
 * The constructor hands the base class two things: the rule for cutting the byte stream into
 * frames, and a function that names a frame by its operation number. That name is the key for the
 * automatic answers and for looking up recorded frames, which are decoded only when a test asks
 * for them. The static builders go the other way, from JSON object to finished packet, and share
 * no state.
 */
#include "LYFakeBilibiliServer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace LYTest {

LYFakeBilibiliServer::LYFakeBilibiliServer()
    : LYFakeChatServer(frameRule(), [](const Frame &frame) {
        // The operation is the big-endian number in header bytes 8 to 11. The names returned here
        // must match the strings passed to setAnswer() and waitForFrames(); operation 5, for
        // example, becomes "op5".
        const quint32 operation = readNumber(frame.header, 8, 4, true);
        if (operation == kJoin)
            return QStringLiteral("join");
        if (operation == kHeartbeat)
            return QStringLiteral("heartbeat");
        return QStringLiteral("op%1").arg(operation);
    })
{
    setAnswerJoin(true);
    setAnswerHeartbeat(true);
}

void LYFakeBilibiliServer::setAnswerJoin(bool answer)
{
    // An empty answer is how the base class is told to leave this kind of frame unanswered.
    setAnswer(QStringLiteral("join"), answer ? joinAnswer() : QByteArray());
}

void LYFakeBilibiliServer::setAnswerHeartbeat(bool answer)
{
    // The answer is built once, here, so the heartbeats it answers all get the default popularity.
    setAnswer(QStringLiteral("heartbeat"), answer ? heartbeatAnswer() : QByteArray());
}

// Copies the header fields as the client sent them, without checking them, so that a test can
// assert on wrong values too.
LYFakeBilibiliServer::Request LYFakeBilibiliServer::decode(const Frame &frame)
{
    Request r;
    r.connection = frame.connection;
    r.header = frame.header;
    r.packetLength = readNumber(frame.header, 0, 4, true);
    r.headerLength = quint16(readNumber(frame.header, 4, 2, true));
    r.version = quint16(readNumber(frame.header, 6, 2, true));
    r.operation = readNumber(frame.header, 8, 4, true);
    r.sequence = readNumber(frame.header, 12, 4, true);
    r.body = frame.payload;
    // A body that is not a JSON object, such as an empty one, gives an empty object here; body
    // still holds the raw bytes.
    r.json = QJsonDocument::fromJson(frame.payload).object();
    return r;
}

QList<LYFakeBilibiliServer::Request> LYFakeBilibiliServer::requests() const
{
    QList<Request> out;
    for (const Frame &frame : frames())
        out.append(decode(frame));
    return out;
}

QList<LYFakeBilibiliServer::Request> LYFakeBilibiliServer::requests(const QString &kind) const
{
    QList<Request> out;
    for (const Frame &frame : frames(kind))
        out.append(decode(frame));
    return out;
}

// The length counts the whole packet.
LYFakeChatServer::FrameRule LYFakeBilibiliServer::frameRule()
{
    // The header is 16 bytes, with the length in its first 4. A 10-byte body therefore has 26 in
    // that field.
    return FrameRule::wholeLength(16, 0, 4, true);
}

QByteArray LYFakeBilibiliServer::packet(quint32 operation, const QByteArray &body, quint16 version)
{
    // Bytes 0 to 3 stay zero until writeLength() fills them in.
    QByteArray out(16, '\0');
    writeNumber(out, 4, 2, true, 16);
    writeNumber(out, 6, 2, true, version);
    writeNumber(out, 8, 4, true, operation);
    writeNumber(out, 12, 4, true, 0);
    out += body;
    // Must follow the append, because the length is taken from the finished packet.
    frameRule().writeLength(out);
    return out;
}

QByteArray LYFakeBilibiliServer::message(const QJsonObject &object)
{
    return packet(kMessage, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Measures the packet with an empty "~pad" member, then fills that member with one-byte
// characters. For {"a":1} the body grows from 7 to 17 bytes, the packet to 33; asked for 40, it
// gets 7 times "x".
QByteArray LYFakeBilibiliServer::sized(QJsonObject object, int packetSize)
{
    const QString pad = QStringLiteral("~pad");
    object.insert(pad, QString());
    const int missing = packetSize - message(object).size();
    // Negative when even the empty member does not fit; zero keeps the member with an empty value.
    if (missing < 0) {
        object.remove(pad);
        return message(object);
    }
    object.insert(pad, QString(missing, QLatin1Char('x')));
    return message(object);
}

QByteArray LYFakeBilibiliServer::joinAnswer()
{
    return packet(kJoinAnswer, QByteArray(), 1);
}

// The body is a bare 4-byte number, so the packet is 20 bytes long. The default 4321 is sent as 00
// 00 10 E1.
QByteArray LYFakeBilibiliServer::heartbeatAnswer(quint32 popularity)
{
    QByteArray body(4, '\0');
    writeNumber(body, 0, 4, true, popularity);
    return packet(kHeartbeatAnswer, body, 1);
}

QJsonObject LYFakeBilibiliServer::danmu(const QJsonValue &uid, const QString &uname, const QString &text,
                                        const QJsonValue &userLevel)
{
    // info: style, text, user, medal, user level, title, ...
    const QJsonArray style{0, 1, 25, 16777215, 1700000000, 1234567890, 0, QStringLiteral("a1b2c3d4"), 0};
    // Fields are found by position, not by name: the uid is info[2][0] and the name info[2][1], so
    // entries must not be reordered.
    const QJsonArray user{uid, uname, 0, 0, 0, 10000, 1, QString()};
    const QJsonArray medal{7, QStringLiteral("粉丝团"), QStringLiteral("主播"), 5440, 6406234, QString()};
    const QJsonArray level{userLevel, 0, 6406234, QStringLiteral(">50000")};
    const QJsonArray title{QString(), QString()};
    return {{QStringLiteral("cmd"), QStringLiteral("DANMU_MSG")},
            {QStringLiteral("info"), QJsonArray{style, text, user, medal, level, title, 0, 0, QJsonValue()}}};
}

// The QJsonValue parameters let a test send the same field as a number, text or null. The beatId
// goes out under both spellings of its key.
QJsonObject LYFakeBilibiliServer::gift(const QJsonValue &uid, const QString &uname, const QString &giftName,
                                       const QJsonValue &giftId, const QJsonValue &num, const QJsonValue &price,
                                       const QJsonValue &beatId)
{
    const QJsonObject data{{QStringLiteral("giftName"), giftName},
                           {QStringLiteral("num"), num},
                           {QStringLiteral("uname"), uname},
                           {QStringLiteral("uid"), uid},
                           {QStringLiteral("giftId"), giftId},
                           {QStringLiteral("giftType"), 0},
                           {QStringLiteral("action"), QStringLiteral("赠送")},
                           {QStringLiteral("price"), price},
                           {QStringLiteral("beatId"), beatId},
                           {QStringLiteral("beatID"), beatId},
                           {QStringLiteral("coin_type"), QStringLiteral("silver")}};
    return {{QStringLiteral("cmd"), QStringLiteral("SEND_GIFT")}, {QStringLiteral("data"), data}};
}

QJsonObject LYFakeBilibiliServer::welcome(const QString &uname, const QJsonValue &svip)
{
    QJsonObject data{{QStringLiteral("uid"), 42}, {QStringLiteral("uname"), uname}, {QStringLiteral("isadmin"), 0},
                     {QStringLiteral("vip"), 1}};
    // Only undefined leaves the key out; a null value is still written, as null.
    if (!svip.isUndefined())
        data.insert(QStringLiteral("svip"), svip);
    return {{QStringLiteral("cmd"), QStringLiteral("WELCOME")}, {QStringLiteral("data"), data}};
}

QJsonObject LYFakeBilibiliServer::welcomeGuard(const QString &username, const QJsonValue &guardLevel)
{
    return {{QStringLiteral("cmd"), QStringLiteral("WELCOME_GUARD")},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("uid"), 43},
                                                 {QStringLiteral("username"), username},
                                                 {QStringLiteral("guard_level"), guardLevel}}}};
}

// Here uid and uname sit at the top level instead of under "data", and uid is text.
QJsonObject LYFakeBilibiliServer::roomBlock(const QString &uname)
{
    return {{QStringLiteral("cmd"), QStringLiteral("ROOM_BLOCK_MSG")},
            {QStringLiteral("uid"), QStringLiteral("44")},
            {QStringLiteral("uname"), uname},
            {QStringLiteral("roomid"), 1029}};
}

QByteArray LYFakeBilibiliServer::playerAnswer(const QString &server, const QString &port)
{
    // The tags have no common root element. The chatid repeats LYFakeBilibiliWeb::kRoomId and has
    // to change with it.
    return "<uid>0</uid><uname></uname><chatid>1029</chatid><server>" + server.toUtf8() + "</server><dm_port>"
        + port.toUtf8() + "</dm_port><dm_server_list>" + server.toUtf8() + "</dm_server_list><state>LIVE</state>";
}

} // namespace LYTest
