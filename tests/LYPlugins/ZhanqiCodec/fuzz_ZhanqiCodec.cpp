// libFuzzer entry point: arbitrary bytes, cut in two at a point the input
// chooses, through the decoder and the record writer; the same bytes also
// go through the server-list choice.
#include "ZhanqiCodec.h"
#include "ZhanqiRecordWriter.h"
#include "ZhanqiServerChoice.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const Rara::ZhanqiRecordWriter writer(
        QStringLiteral("123456"),
        [](const QString &id) {
            LYGiftEntry entry;
            entry.id = entry.name = id;
            entry.price = 15;
            return entry;
        },
        [](const QString &, int) {});
    Rara::ZhanqiCodec codec([](Rara::ZhanqiCodec::Event, const Rara::ZhanqiMessage &message) { writer.write(message); });
    const char *bytes = reinterpret_cast<const char *>(data) + 1;
    const int total = int(size - 1);
    const int cut = total > 0 ? data[0] % (total + 1) : 0;
    codec.feed(bytes, cut);
    codec.feed(bytes + cut, total - cut);
    Rara::ZhanqiServerChoice::fromServers(QString::fromLatin1(bytes, total));
    return 0;
}
