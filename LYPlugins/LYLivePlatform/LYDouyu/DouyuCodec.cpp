#include "DouyuCodec.h"

#include <QtEndian>

namespace Rara {

namespace {

quint32 readLength(const char *at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(at));
}

QByteArray pair(const char *key, const QString &value)
{
    return DouyuMessage::escape(QString::fromLatin1(key)) + "@=" + DouyuMessage::escape(value) + '/';
}

} // namespace

DouyuCodec::DouyuCodec(Sink sink)
    : m_sink(std::move(sink))
{
}

void DouyuCodec::reset()
{
    m_buffer.clear();
    m_answered = false;
    m_failed = false;
    ++m_generation;
}

void DouyuCodec::fail(Event event, const DouyuMessage &message)
{
    m_failed = true;
    m_buffer.clear();
    if (m_sink)
        m_sink(event, message);
}

void DouyuCodec::feed(const char *data, int size)
{
    if (m_failed || !data || size <= 0)
        return;
    m_buffer.append(data, size);

    const quint64 generation = m_generation;
    int offset = 0;
    while (m_buffer.size() - offset >= 8) {
        const char *at = m_buffer.constData() + offset;
        const quint32 length = readLength(at);
        if (length != readLength(at + 4) || length < 8 || length > quint32(kMaxFrameSize - 4)) {
            fail(Event::StreamError, DouyuMessage());
            return;
        }
        const int frameSize = int(length) + 4;
        if (m_buffer.size() - offset < frameSize)
            break;
        const DouyuMessage message = DouyuMessage::parse(at + kHeaderSize, frameSize - kHeaderSize);
        offset += frameSize;

        if (message.type() == QLatin1String("error")) {
            fail(Event::ServerError, message);
            return;
        }
        const Event event = m_answered ? Event::Message : Event::LoginAnswer;
        m_answered = true;
        if (m_sink)
            m_sink(event, message);
        if (generation != m_generation || m_failed)
            return;
    }
    m_buffer.remove(0, offset);
}

QByteArray DouyuCodec::frame(const QByteArray &payload, quint16 type)
{
    const quint32 length = quint32(payload.size()) + 8;
    QByteArray out(kHeaderSize, '\0');
    uchar *head = reinterpret_cast<uchar *>(out.data());
    qToLittleEndian<quint32>(length, head);
    qToLittleEndian<quint32>(length, head + 4);
    qToLittleEndian<quint16>(type, head + 8);
    out += payload;
    return out;
}

QByteArray DouyuCodec::loginRequest()
{
    return frame(pair("type", QStringLiteral("loginreq")) + '\0');
}

QByteArray DouyuCodec::joinGroupRequest(const QString &roomId)
{
    return frame(pair("type", QStringLiteral("joingroup")) + pair("rid", roomId)
                 + pair("gid", QStringLiteral("-9999")) + '\0');
}

QByteArray DouyuCodec::keepAliveRequest(const QString &tick)
{
    return frame(pair("type", QStringLiteral("keeplive")) + pair("tick", tick) + '\0');
}

QByteArray DouyuCodec::logoutRequest()
{
    // The server takes logout without the closing zero byte.
    return frame(pair("type", QStringLiteral("logout")));
}

} // namespace Rara
