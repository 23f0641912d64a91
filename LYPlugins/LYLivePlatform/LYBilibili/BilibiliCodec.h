#pragma once

#include "LYFrameReader.h"
#include "LYJsonView.h"

#include <QByteArray>
#include <QJsonObject>

#include <functional>

namespace Rara {

// Packets of the chat connection, both ways; every number big-endian:
//   0   u32   packet length, header included
//   4   u16   header length, 16
//   6   u16   protocol version
//   8   u32   operation (2 heartbeat, 7 join room; the server's own)
//   12  u32   sequence
//   16  ...   body
//
// The decoder owns no socket, timer or thread: the receiver feeds it every
// read as it comes, and each packet's body that is one JSON object goes to
// the sink once, in order, however the reads cut the stream. Bodies that are
// not (heartbeat and join answers, compressed bodies) are skipped one by
// one; nothing is decompressed, since the join asks for protocol version 1.
class BilibiliCodec
{
public:
    static constexpr int kHeaderSize = 16;
    static constexpr int kMaxPacketSize = 1 << 20;
    static constexpr quint16 kProtocolVersion = 1;
    static constexpr quint32 kHeartbeatOperation = 2;
    static constexpr quint32 kJoinOperation = 7;
    static constexpr quint32 kSequence = 1;
    // The viewer the join names: the same for every join.
    static constexpr qint64 kViewerUid = 651448448087949LL;

    enum class Event {
        Message,     // a body that is one JSON object
        StreamError, // bytes that cannot be a packet: the stream is lost
    };
    // The message is valid during the call only; it converts to a QJsonObject.
    using Sink = std::function<void(Event event, const LYJsonMessage &message)>;

    explicit BilibiliCodec(Sink sink);

    // A packet shorter than its header, longer than kMaxPacketSize or with a
    // header length other than 16 is a StreamError at once; the rest of the
    // stream is then ignored until reset(). The sink may call reset().
    void feed(const char *data, int size);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), bytes.size()); }
    // Forgets buffered bytes: for a new connection.
    void reset();

    bool failed() const { return m_packets.failed(); }
    // Bytes of an incomplete packet waiting for the next read.
    int buffered() const { return m_packets.buffered(); }
    static LYFrameRule frameRule();

    static QByteArray packet(quint32 operation, const QByteArray &body);
    // The header alone, operation 2.
    static QByteArray heartbeat();
    // {"roomid":<roomId>,"uid":651448448087949}, operation 7.
    static QByteArray joinRoom(qint64 roomId);

private:
    void onPacket(const char *packet, int size);

    Sink m_sink;
    LYFrameReader m_packets;
};

} // namespace Rara
