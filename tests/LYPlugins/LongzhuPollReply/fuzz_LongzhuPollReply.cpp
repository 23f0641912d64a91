// libFuzzer entry point: arbitrary bytes as a poll reply through the decoder
// and the record writer, and as a cursor text.
#include "LongzhuPollReply.h"
#include "LongzhuRecordWriter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Rara::LongzhuRecordWriter writer(
        [](const QString &id) {
            LYGiftEntry entry;
            entry.id = entry.name = id;
            entry.price = 0.5;
            return entry;
        },
        [](const QString &, int) {});
    const QByteArray reply(reinterpret_cast<const char *>(data), int(size));
    const LongzhuPollReply decoded = LongzhuPollReply::decode(reply);
    for (const LongzhuMessage &message : decoded.messages)
        writer.write(message);
    const LongzhuCursor cursor = decoded.advance(LongzhuCursor::fromText(QString::fromUtf8(reply)));
    if (!(LongzhuCursor::fromText(cursor.text()) == cursor))
        __builtin_trap();
    return 0;
}
