// libFuzzer entry point: arbitrary bytes as text frames through the decoder
// and the record writer (cut into frames at every NUL byte, with and without
// the message marker in front), and as a handshake reply whose session id must
// come back as one path segment of the websocket address.
#include "InkeCodec.h"
#include "InkeRecordWriter.h"
#include "LYChatServerAddress.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Rara::InkeRecordWriter writer([](const QString &, int) {});
    static const Rara::InkeCodec codec([](Rara::InkeCodec::Event, const Rara::InkeMessage &m) { writer.write(m); });
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    for (const QByteArray &piece : bytes.split('\0')) {
        const QString frame = QString::fromUtf8(piece);
        codec.decode(frame);
        codec.decode(Rara::InkeCodec::messagePrefix() + frame);
    }

    static const Rara::LYChatServerAddress server = Rara::LYChatServerAddress::fromHostPort(QStringLiteral("127.0.0.1:80"));
    const QString sessionId = Rara::InkeCodec::sessionIdOf(QString::fromUtf8(bytes));
    const QUrl url = Rara::InkeCodec::websocketUrl(server, sessionId, {sessionId, sessionId, sessionId, sessionId});
    const QString prefix = QStringLiteral("/socket.io/1/websocket/");
    const QString path = url.path(QUrl::FullyEncoded);
    if (!url.isValid() || !path.startsWith(prefix) || path.mid(prefix.size()).contains(QLatin1Char('/'))
        || url.host() != QLatin1String("127.0.0.1"))
        __builtin_trap();
    return 0;
}
