#pragma once

#include "LYFrameReader.h"
#include "ZhanqiMessage.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

namespace Rara {

// Frames of the chat connection, both ways:
//   0   2 bytes   0xBB 0xCC
//   2   4 bytes   zero
//   6   u32 LE    payload length in bytes
//   10  u16 LE    command id
//   12  ...       payload: JSON text in UTF-8, no terminator
//
// The decoder owns no socket, timer or thread: the receiver feeds it every
// read as it comes, and it hands each complete frame's message to the sink
// once, in order, however the reads cut the stream. What the receiver must
// do next (log in, answer with a keep-alive) comes out as the event.
class ZhanqiCodec
{
public:
    static constexpr int kHeaderSize = 12;
    // A header announcing more than this is taken for a broken stream rather
    // than buffered.
    static constexpr int kMaxPayloadSize = 1 << 20;
    static constexpr uchar kMagic[2] = {0xBB, 0xCC};

    static constexpr quint16 kServerCheckCommand = 1000;
    static constexpr quint16 kRequestCommand = 10000;
    static constexpr quint16 kKeepAliveCommand = 10073;

    enum class Event {
        ServerReady, // "svrisokresp": time to send getdefaultuc and loginreq
        UserOnline,  // "useronline": answer with one keep-alive at once
        Message,     // every other message with a JSON object payload
        StreamError, // bytes that cannot be a frame: the stream is lost
    };
    using Sink = std::function<void(Event event, const ZhanqiMessage &message)>;

    // What the login request carries, from the room page, the room
    // description and the viewer ticket.
    struct Login
    {
        QString roomId;
        QString nickname;
        int gid = 0;
        QString sid;
        int timestamp = 0;
    };

    explicit ZhanqiCodec(Sink sink);

    // Header-only frames and payloads that are not a JSON object are
    // skipped. A header without the magic and zero bytes, or announcing more
    // than kMaxPayloadSize, is a StreamError at once; the rest of the stream
    // is then ignored until reset(). The sink may call reset() itself.
    void feed(const char *data, int size);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), bytes.size()); }
    // Forgets buffered bytes: for a new connection.
    void reset();

    bool failed() const { return m_frames.failed(); }
    // Bytes of an incomplete frame waiting for the next read.
    int buffered() const { return m_frames.buffered(); }
    // Magic, zero bytes, then the payload's length at byte 6.
    static LYFrameRule frameRule();

    static QByteArray frame(quint16 command, const QByteArray &payload);
    static QByteArray serverCheckRequest();                     // svrisokreq
    static QByteArray defaultUcRequest(const QString &roomId); // getdefaultuc
    static QByteArray loginRequest(const Login &login);        // loginreq
    static QByteArray keepAlive();                              // header alone
    // The frames to send in answer to an event, in order; none for most.
    static QVector<QByteArray> answerTo(Event event, const Login &login);

private:
    void onFrame(const char *frame, int size);

    Sink m_sink;
    LYFrameReader m_frames;
};

} // namespace Rara
