// libFuzzer entry point: arbitrary bytes, cut in two at a point the input
// chooses, through the decoder and the record writer.
#include "BilibiliCodec.h"
#include "BilibiliRecordWriter.h"
#include "LYUnevenReads.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Rara::BilibiliRecordWriter writer([](const QString &, int) {});
    Rara::BilibiliCodec codec([](Rara::BilibiliCodec::Event, const QJsonObject &message) { writer.write(message); });
    LYTest::feedCutInTwo(data, size, [&codec](const char *bytes, int n) { codec.feed(bytes, n); });
    return 0;
}
