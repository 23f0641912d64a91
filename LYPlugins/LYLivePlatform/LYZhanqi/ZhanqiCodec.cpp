/*
 * Translates between the chat connection's byte stream and messages. Incoming bytes go through the
 * frame reader, which cuts them by frameRule; onFrame then parses the payload and sorts it into an
 * event by its cmdid. Outgoing requests are all built by frame, and answerTo links the two
 * directions by naming the frames an event calls for. Sending them is left to the caller.
 */
#include "ZhanqiCodec.h"

#include "LYJsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVector>
#include <QtEndian>

namespace Rara {

namespace {

const QLatin1String kServerReady("svrisokresp");
const QLatin1String kUserOnline("useronline");

// A text as a JSON string literal, quotes included.
QByteArray jsonString(const QString &text)
{
    // A JSON array is used because QJsonDocument holds no bare string; cutting the first and last
    // byte removes its brackets. A text a"b becomes ["a\"b"] and then "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

LYFrameRule ZhanqiCodec::frameRule()
{
    LYFrameRule rule;
    rule.headerSize = kHeaderSize;
    rule.lengthOffset = 6;
    rule.lengthWidth = 4;
    // The length field counts the payload alone, so the header is added: a length of 22 means a
    // frame of 34 bytes.
    rule.lengthAdjust = kHeaderSize;
    rule.maxFrameSize = kHeaderSize + kMaxPayloadSize;
    // Anything else in these six bytes means we are not at a frame's start,
    // and its "length" would swallow the good frames behind it.
    rule.headerCheck = [](const uchar *header) {
        return header[0] == kMagic[0] && header[1] == kMagic[1] && header[2] == 0 && header[3] == 0
               && header[4] == 0 && header[5] == 0;
    };
    return rule;
}

// Both callbacks capture this, so the codec has to stay at one address while it is fed. A stream
// error comes with an empty message.
ZhanqiCodec::ZhanqiCodec(Sink sink)
    : m_sink(std::move(sink))
    , m_frames(frameRule(), [this](const char *frame, int size) { onFrame(frame, size); },
               [this](LYFrameReader::Error) {
                   if (m_sink)
                       m_sink(Event::StreamError, ZhanqiMessage());
               })
{
}

void ZhanqiCodec::reset()
{
    m_frames.reset();
}

void ZhanqiCodec::feed(const char *data, int size)
{
    m_frames.feed(data, size);
}

void ZhanqiCodec::onFrame(const char *frame, int size)
{
    // A frame with no payload has no JSON to parse.
    if (size == kHeaderSize)
        return;
    const quint16 command = qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(frame) + 10);
    LYJsonMessage::read(frame + kHeaderSize, size - kHeaderSize, [this, command](const LYJsonMessage &payload) {
        const ZhanqiMessage message(command, payload);
        const QString cmdid = message.cmdid();
        Event event = Event::Message;
        // The event follows from the payload's cmdid text; the command number is only passed along
        // in the message.
        if (cmdid == kServerReady)
            event = Event::ServerReady;
        else if (cmdid == kUserOnline)
            event = Event::UserOnline;
        if (m_sink)
            m_sink(event, message);
    });
}

QByteArray ZhanqiCodec::frame(quint16 command, const QByteArray &payload)
{
    // The zero fill also supplies bytes 2 to 5, which headerCheck requires to be zero. With a
    // 22-byte payload and command 1000, byte 6 on reads 16 00 00 00 E8 03.
    QByteArray out(kHeaderSize, '\0');
    uchar *head = reinterpret_cast<uchar *>(out.data());
    head[0] = kMagic[0];
    head[1] = kMagic[1];
    qToLittleEndian<quint32>(quint32(payload.size()), head + 6);
    qToLittleEndian<quint16>(command, head + 10);
    out += payload;
    return out;
}

QByteArray ZhanqiCodec::serverCheckRequest()
{
    return frame(kServerCheckCommand, QByteArrayLiteral("{\"cmdid\":\"svrisokreq\"}"));
}

QByteArray ZhanqiCodec::defaultUcRequest(const QString &roomId)
{
    // The server gets the members in this order; the room id is escaped as
    // a JSON string, so a page's odd id cannot add members of its own.
    return frame(kRequestCommand,
                 QByteArrayLiteral("{\"vod\":0,\"cmdid\":\"getdefaultuc\",\"roomid\":") + jsonString(roomId) + '}');
}

QByteArray ZhanqiCodec::loginRequest(const Login &login)
{
    // Compact output with members in key order: the bytes the server expects.
    const QJsonObject request{
        {QStringLiteral("cmdid"), QStringLiteral("loginreq")},
        {QStringLiteral("develop_date"), QStringLiteral("2015-06-07")},
        {QStringLiteral("fhost"), QStringLiteral("zhanqi.tool")},
        {QStringLiteral("fx"), 0},
        {QStringLiteral("gid"), login.gid},
        {QStringLiteral("nickname"), login.nickname},
        {QStringLiteral("roomid"), login.roomId.toInt()},
        {QStringLiteral("sid"), login.sid},
        {QStringLiteral("ssid"), login.sid},
        {QStringLiteral("t"), 0},
        {QStringLiteral("thirdacount"), QString()},
        {QStringLiteral("timestamp"), login.timestamp},
        {QStringLiteral("uid"), 0},
        {QStringLiteral("ver"), 2},
        {QStringLiteral("vod"), 0},
    };
    return frame(kRequestCommand, QJsonDocument(request).toJson(QJsonDocument::Compact));
}

QByteArray ZhanqiCodec::keepAlive()
{
    return frame(kKeepAliveCommand, QByteArray());
}

QVector<QByteArray> ZhanqiCodec::answerTo(Event event, const Login &login)
{
    switch (event) {
    case Event::ServerReady:
        // The order matters to the receiver, which is to send getdefaultuc before the login.
        return {defaultUcRequest(login.roomId), loginRequest(login)};
    case Event::UserOnline:
        return {keepAlive()};
    // Listed instead of using a default label, so that compilers can warn when a new event is left
    // out.
    case Event::Message:
    case Event::StreamError:
        break;
    }
    return {};
}

} // namespace Rara
