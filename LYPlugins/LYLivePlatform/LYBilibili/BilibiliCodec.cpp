#include "BilibiliCodec.h"

#include "LYJsonText.h"

#include <QtEndian>

namespace Rara {

LYFrameRule BilibiliCodec::frameRule()
{
    LYFrameRule rule;
    rule.headerSize = kHeaderSize;
    rule.lengthOffset = 0;
    rule.lengthWidth = 4;
    rule.byteOrder = LYFrameRule::ByteOrder::BigEndian;
    rule.lengthAdjust = 0;
    rule.maxFrameSize = kMaxPacketSize;
    // The header length never changes; anything else means we are not at a
    // packet's start, and its "length" would swallow the packets behind it.
    rule.headerCheck = [](const uchar *header) { return qFromBigEndian<quint16>(header + 4) == kHeaderSize; };
    return rule;
}

BilibiliCodec::BilibiliCodec(Sink sink)
    : m_sink(std::move(sink))
    , m_packets(frameRule(), [this](const char *packet, int size) { onPacket(packet, size); },
                [this](LYFrameReader::Error) {
                    if (m_sink)
                        m_sink(Event::StreamError, LYJsonMessage());
                })
{
}

void BilibiliCodec::feed(const char *data, int size)
{
    m_packets.feed(data, size);
}

void BilibiliCodec::reset()
{
    m_packets.reset();
}

void BilibiliCodec::onPacket(const char *packet, int size)
{
    // The cheapest test first: most bodies that are no object are a few
    // binary bytes.
    int at = kHeaderSize;
    while (at < size && (packet[at] == ' ' || packet[at] == '\t' || packet[at] == '\n' || packet[at] == '\r'))
        ++at;
    if (at == size || packet[at] != '{')
        return;
    LYJsonMessage::read(packet + at, size - at, [this](const LYJsonMessage &message) {
        if (m_sink)
            m_sink(Event::Message, message);
    });
}

QByteArray BilibiliCodec::packet(quint32 operation, const QByteArray &body)
{
    QByteArray out(kHeaderSize, '\0');
    uchar *head = reinterpret_cast<uchar *>(out.data());
    qToBigEndian<quint32>(quint32(kHeaderSize + body.size()), head);
    qToBigEndian<quint16>(quint16(kHeaderSize), head + 4);
    qToBigEndian<quint16>(kProtocolVersion, head + 6);
    qToBigEndian<quint32>(operation, head + 8);
    qToBigEndian<quint32>(kSequence, head + 12);
    out += body;
    return out;
}

QByteArray BilibiliCodec::heartbeat()
{
    return packet(kHeartbeatOperation, QByteArray());
}

QByteArray BilibiliCodec::joinRoom(qint64 roomId)
{
    // The room id is a number, so the body is these bytes and nothing else.
    return packet(kJoinOperation, QByteArrayLiteral("{\"roomid\":") + QByteArray::number(roomId)
                                      + QByteArrayLiteral(",\"uid\":") + QByteArray::number(kViewerUid) + '}');
}

} // namespace Rara
