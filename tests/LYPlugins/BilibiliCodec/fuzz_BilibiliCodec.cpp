// libFuzzer entry point: arbitrary bytes, cut in two at a point the input
// chooses, through the decoder and the record writer.
#include "BilibiliCodec.h"
#include "BilibiliRecordWriter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const Rara::BilibiliRecordWriter writer([](const QString &, int) {});
    Rara::BilibiliCodec codec([](Rara::BilibiliCodec::Event, const QJsonObject &message) { writer.write(message); });
    const char *bytes = reinterpret_cast<const char *>(data) + 1;
    const int total = int(size - 1);
    const int cut = total > 0 ? data[0] % (total + 1) : 0;
    codec.feed(bytes, cut);
    codec.feed(bytes + cut, total - cut);
    return 0;
}
