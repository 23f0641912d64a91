#pragma once

#include "LYFrameReader.h"
#include "QuanminMessage.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace Rara {

// Frames of the chat connection, both ways: a 4-byte big-endian length,
// then that many bytes of JSON text.
//
// The client sends one login frame per connection and nothing else. Every
// server frame's text is a JSON object {"ver": 1, "chat": {"json": "<inner
// message as JSON text>"}}; frames whose text is no such object are
// skipped.
//
// The decoder owns no socket, timer or thread: the receiver feeds it every
// read as it comes, and it hands each complete frame's message to the sink
// once, in order, however the reads cut the stream.
class QuanminCodec
{
public:
    static constexpr int kHeaderSize = 4;
    // A header announcing more is taken for a broken stream rather than buffered.
    static constexpr int kMaxTextSize = 1 << 20;

    enum class Event {
        Message,     // a frame with "ver" 1: its inner message
        StreamError, // a header that cannot start a frame: the stream is lost
    };
    using Sink = std::function<void(Event event, const QuanminMessage &message)>;

    explicit QuanminCodec(Sink sink);

    // After a StreamError the rest of the stream is ignored until reset().
    // The sink may call reset() itself.
    void feed(const char *data, int size);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), bytes.size()); }
    // Forgets buffered bytes: for a new connection.
    void reset();

    bool failed() const { return m_frames.failed(); }
    // Bytes of an incomplete frame waiting for the next read.
    int buffered() const { return m_frames.buffered(); }
    static LYFrameRule frameRule();

    // The login text for a room's uid: seven lines, each ended by a line
    // feed, members "os", "pid", "rid" (the uid as a JSON string),
    // "timestamp" and "ver" in this layout, byte for byte:
    //   {
    //      "os" : 135,
    //      "pid" : 10003,
    //      "rid" : "<uid>",
    //      "timestamp" : 78,
    //      "ver" : 147
    //   }
    static QByteArray loginText(const QString &uid);
    // The length header, then the login text.
    static QByteArray loginFrame(const QString &uid);
    // The length header, then the text.
    static QByteArray frame(const QByteArray &text);

    // A frame's text as the decoder reads it (up to its first zero byte):
    // true, with the inner message, when it is one JSON object whose "ver"
    // is the number 1 and LYJsonText::parseObject would take it (no object
    // in it names a key twice).
    static bool readText(const char *text, int size, QuanminMessage *message);

private:
    void onFrame(const char *frame, int size);

    Sink m_sink;
    LYFrameReader m_frames;
};

} // namespace Rara
