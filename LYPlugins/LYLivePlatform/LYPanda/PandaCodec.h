#pragma once

#include "LYJsonObjectScanner.h"
#include "PandaMessage.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace Rara {

// The chat connection, both ways.
//
// Client to server: a 4-byte kind, 00 06 00 00 for the heartbeat (nothing
// follows) and 00 06 00 02 for the login, which goes on with its body's
// length (u16 big-endian) and the body: six text lines joined by LF,
//   u:<rid>@<appid>  k:1  t:30  ts:<ts>  sign:<sign>  authtype:<authType>
//
// Server to client: JSON objects between binary header bytes and zero bytes,
// with no length the client relies on. The decoder yields each whole object
// once, in order, however the reads cut the stream and however many come in
// one read (see LYJsonObjectScanner). It owns no socket, timer or thread.
class PandaCodec
{
public:
    // A message larger than this is taken for a broken stream.
    static constexpr int kMaxMessageSize = LYJsonObjectScanner::kMaxObjectSize;
    static constexpr int kLoginHeaderSize = 6;

    enum class Event {
        Message,     // a JSON object
        StreamError, // a "message" past the size limit: the stream is lost
    };
    using Sink = std::function<void(Event event, const PandaMessage &message)>;

    // What the login carries, as the chat-info host gave it.
    struct Login
    {
        QString rid;
        QString appid;
        QString ts;
        QString sign;
        QString authType;
        // No value can break out of its line (no CR, LF or NUL) and the body
        // fits the length field.
        bool isSendable() const;
    };

    explicit PandaCodec(Sink sink);

    // Text that is not a JSON object is skipped. After StreamError the rest
    // of the stream is ignored until reset(); the sink may call reset().
    void feed(const char *data, int size);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), bytes.size()); }
    // Forgets buffered bytes: for a new connection.
    void reset();

    bool failed() const { return m_scanner.failed(); }
    // Bytes of an unfinished message waiting for the next read.
    int buffered() const { return m_scanner.buffered(); }

    static QByteArray heartbeat();
    static QByteArray loginBody(const Login &login);
    // Empty when the login is not sendable.
    static QByteArray loginPacket(const Login &login);

private:
    void onObject(const char *object, int size);

    Sink m_sink;
    LYJsonObjectScanner m_scanner;
};

} // namespace Rara
