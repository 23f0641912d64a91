// libFuzzer entry point: arbitrary bytes through the decoder and the record
// writer, in reads whose size the first byte chooses (1 to 256), so objects
// straddle reads; the same bytes also become a login value, whose packet must
// announce its body's length.
#include "PandaCodec.h"
#include "PandaRecordWriter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const Rara::PandaRecordWriter writer(QStringLiteral("https://img.example/b.png"), [](const QString &, int) {});
    Rara::PandaCodec codec([](Rara::PandaCodec::Event event, const Rara::PandaMessage &message) {
        if (event == Rara::PandaCodec::Event::Message)
            writer.write(message);
    });
    const int readSize = int(data[0]) + 1;
    const char *bytes = reinterpret_cast<const char *>(data) + 1;
    const int total = int(size - 1);
    for (int at = 0; at < total; at += readSize)
        codec.feed(bytes + at, qMin(readSize, total - at));

    Rara::PandaCodec::Login login;
    login.sign = QString::fromUtf8(bytes, total);
    const QByteArray packet = Rara::PandaCodec::loginPacket(login);
    if (!packet.isEmpty() && packet.size() != 6 + ((uchar(packet[4]) << 8) | uchar(packet[5])))
        __builtin_trap();
    return 0;
}
