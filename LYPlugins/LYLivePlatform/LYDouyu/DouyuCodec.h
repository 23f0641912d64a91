#pragma once

#include "DouyuMessage.h"
#include "LYFrameReader.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace Rara {

// Frames of the chat connection, both ways:
//   0  u32 LE  length = payload bytes + 8
//   4  u32 LE  the same length again
//   8  u16 LE  message type (689 from the client)
//   10 u8      0
//   11 u8      0
//   12 ...     payload: one key/value message text
//
// The decoder owns no socket, timer or thread: the receiver feeds it every
// read as it comes, and it hands each complete frame's message to the sink
// once, in order, however the reads cut the stream. What the receiver must
// do next (join the group, reconnect) comes out as the event.
class DouyuCodec
{
public:
    static constexpr int kChatPort = 8601;
    static constexpr quint16 kClientMessageType = 689;
    static constexpr int kHeaderSize = 12;
    // A header announcing more than this is taken for a broken stream rather
    // than buffered.
    static constexpr int kMaxFrameSize = 1 << 20;

    enum class Event {
        LoginAnswer, // the first message since reset(): time to send the join-group request
        Message,     // every later message (chat, gift, entry, anything else)
        ServerError, // a message of type "error": the server drops us, reconnect
        StreamError, // bytes that cannot be a frame: the stream is lost, reconnect
    };
    using Sink = std::function<void(Event event, const DouyuMessage &message)>;

    explicit DouyuCodec(Sink sink);

    // After ServerError or StreamError the rest of the stream is ignored
    // until reset(). The sink may call reset() itself.
    void feed(const char *data, int size);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), bytes.size()); }
    // Forgets buffered bytes and the login answer: for a new connection.
    void reset();

    bool failed() const { return m_frames.failed(); }
    // Bytes of an incomplete frame waiting for the next read.
    int buffered() const { return m_frames.buffered(); }
    // Two equal lengths, counting from byte 4.
    static LYFrameRule frameRule();

    static QByteArray frame(const QByteArray &payload, quint16 type = kClientMessageType);
    // Requests of the client; each ends with a zero byte except logout.
    static QByteArray loginRequest();
    static QByteArray joinGroupRequest(const QString &roomId);
    // tick: LYDanMuRecord::timeNow() at the moment of sending.
    static QByteArray keepAliveRequest(const QString &tick);
    static QByteArray logoutRequest();

private:
    void onFrame(const char *frame, int size);

    Sink m_sink;
    bool m_answered = false;
    LYFrameReader m_frames;
};

} // namespace Rara
