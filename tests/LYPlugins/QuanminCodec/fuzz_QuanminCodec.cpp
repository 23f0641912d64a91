// libFuzzer entry point: arbitrary bytes, cut in two at a point the input
// chooses, through the decoder and the record writer; the same bytes also
// go through as one frame's text.
#include "QuanminCodec.h"
#include "QuanminRecordWriter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const Rara::QuanminRecordWriter writer(
        [](const QString &id) {
            LYGiftEntry entry;
            entry.id = entry.name = id;
            entry.price = 100;
            return entry;
        },
        [](const QString &, int) {}, QUrl(QStringLiteral("https://avatar.test")));
    Rara::QuanminCodec codec([](Rara::QuanminCodec::Event, const Rara::QuanminMessage &message) { writer.write(message); });
    const char *bytes = reinterpret_cast<const char *>(data) + 1;
    const int total = int(size - 1);
    const int cut = total > 0 ? data[0] % (total + 1) : 0;
    codec.feed(bytes, cut);
    codec.feed(bytes + cut, total - cut);
    codec.reset();
    codec.feed(Rara::QuanminCodec::frame(QByteArray(bytes, total)));
    return 0;
}
