/*
 * Turns the bytes of the chat connection into events and builds the client's request frames. Bytes
 * given to feed() pass through the frame reader, which calls onFrame() for a frame and the error
 * callback for a broken stream; onFrame() parses the payload and picks the event for the sink. The
 * m_answered flag separates the first message after a reset from later ones. The request builders
 * are static and share no state with the decoder.
 */
#include "DouyuCodec.h"

#include <QtEndian>

namespace Rara {

namespace {

// Key and value are escaped separately and the separators added afterwards, so these stay
// unescaped.
QByteArray pair(const char *key, const QString &value)
{
    return DouyuMessage::escape(QString::fromLatin1(key)) + "@=" + DouyuMessage::escape(value) + '/';
}

} // namespace

LYFrameRule DouyuCodec::frameRule()
{
    LYFrameRule rule;
    rule.headerSize = kHeaderSize;
    rule.lengthOffset = 0;
    rule.lengthWidth = 4;
    // The length field leaves out its own four bytes: a 10-byte payload announces 18, and the
    // whole frame is 18 + 4 = 22 bytes.
    rule.lengthAdjust = 4;
    rule.maxFrameSize = kMaxFrameSize;
    rule.headerCheck = [](const uchar *header) {
        return qFromLittleEndian<quint32>(header) == qFromLittleEndian<quint32>(header + 4);
    };
    return rule;
}

// The callbacks use the member m_sink, as the parameter has been moved from, and they capture
// this, so they stay tied to the object built here.
DouyuCodec::DouyuCodec(Sink sink)
    : m_sink(std::move(sink))
    , m_frames(frameRule(), [this](const char *frame, int size) { onFrame(frame, size); },
               [this](LYFrameReader::Error) {
                   if (m_sink)
                       m_sink(Event::StreamError, DouyuMessage());
               })
{
}

void DouyuCodec::reset()
{
    m_frames.reset();
    m_answered = false;
}

void DouyuCodec::feed(const char *data, int size)
{
    m_frames.feed(data, size);
}

void DouyuCodec::onFrame(const char *frame, int size)
{
    const DouyuMessage message = DouyuMessage::parse(frame + kHeaderSize, size - kHeaderSize);
    // Checked before m_answered is touched, so an error arriving first is not reported as the
    // login answer.
    if (message.type() == QLatin1String("error")) {
        // Halting comes before the sink call because the sink may call reset(); halting afterwards
        // would undo it.
        m_frames.halt();
        if (m_sink)
            m_sink(Event::ServerError, message);
        return;
    }
    const Event event = m_answered ? Event::Message : Event::LoginAnswer;
    // Set before the sink runs, so that a reset() made inside it is not overwritten.
    m_answered = true;
    if (m_sink)
        m_sink(event, message);
}

QByteArray DouyuCodec::frame(const QByteArray &payload, quint16 type)
{
    const quint32 length = quint32(payload.size()) + 8;
    // Zero fill supplies header bytes 10 and 11, which are not written below.
    QByteArray out(kHeaderSize, '\0');
    uchar *head = reinterpret_cast<uchar *>(out.data());
    qToLittleEndian<quint32>(length, head);
    qToLittleEndian<quint32>(length, head + 4);
    qToLittleEndian<quint16>(type, head + 8);
    // Appending may move the buffer, so head must not be used from here on.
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
