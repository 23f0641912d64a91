// libFuzzer entry point: arbitrary bytes as one poll reply, through the
// decoder and the record writer. An unreadable reply carries neither cursor
// nor items, and every item the writer turns into a record comes out as one
// JSON object.
// The JSON parser is not instrumented, so random bytes rarely make a reply:
// start from the replies in fuzz_seeds/ with fuzz_ChushouCodec.dict, e.g.
//   fuzz_ChushouCodec corpus/ fuzz_seeds/ -dict=fuzz_ChushouCodec.dict
#include "ChushouPoll.h"
#include "ChushouRecordWriter.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Rara::ChushouPoll poll =
        Rara::ChushouPoll::decode(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    if (!poll.readable && (poll.hasCursor() || !poll.items.isEmpty()))
        __builtin_trap();
    static const Rara::ChushouRecordWriter writer([](const QString &text, int) {
        if (!QJsonDocument::fromJson(text.toUtf8()).isObject())
            __builtin_trap();
    });
    writer.write(poll);
    return 0;
}
