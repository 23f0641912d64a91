#include "ZhanqiCodec.h"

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
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

ZhanqiCodec::ZhanqiCodec(Sink sink)
    : m_sink(std::move(sink))
{
}

void ZhanqiCodec::reset()
{
    m_buffer.clear();
    m_failed = false;
    ++m_generation;
}

void ZhanqiCodec::fail()
{
    m_failed = true;
    m_buffer.clear();
    if (m_sink)
        m_sink(Event::StreamError, ZhanqiMessage());
}

void ZhanqiCodec::feed(const char *data, int size)
{
    if (m_failed || !data || size <= 0)
        return;
    m_buffer.append(data, size);

    const quint64 generation = m_generation;
    int offset = 0;
    while (m_buffer.size() - offset >= kHeaderSize) {
        const uchar *head = reinterpret_cast<const uchar *>(m_buffer.constData() + offset);
        const quint32 length = qFromLittleEndian<quint32>(head + 6);
        if (length > quint32(kMaxPayloadSize)) {
            fail();
            return;
        }
        if (m_buffer.size() - offset < kHeaderSize + int(length))
            break;
        const quint16 command = qFromLittleEndian<quint16>(head + 10);
        const QByteArray payload = QByteArray::fromRawData(m_buffer.constData() + offset + kHeaderSize, int(length));
        offset += kHeaderSize + int(length);
        if (length == 0)
            continue;

        const QJsonDocument doc = QJsonDocument::fromJson(payload);
        if (!doc.isObject())
            continue;
        const ZhanqiMessage message(command, doc.object());
        const QString cmdid = message.cmdid();
        Event event = Event::Message;
        if (cmdid == kServerReady)
            event = Event::ServerReady;
        else if (cmdid == kUserOnline)
            event = Event::UserOnline;
        if (m_sink)
            m_sink(event, message);
        if (generation != m_generation || m_failed)
            return;
    }
    m_buffer.remove(0, offset);
}

QByteArray ZhanqiCodec::frame(quint16 command, const QByteArray &payload)
{
    QByteArray out(kHeaderSize, '\0');
    uchar *head = reinterpret_cast<uchar *>(out.data());
    head[0] = 0xBB;
    head[1] = 0xCC;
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
        return {defaultUcRequest(login.roomId), loginRequest(login)};
    case Event::UserOnline:
        return {keepAlive()};
    case Event::Message:
    case Event::StreamError:
        break;
    }
    return {};
}

} // namespace Rara
