// libFuzzer entry point: arbitrary bytes as a page record through the record
// writer (chat open and closed), and as a room page through the room-number
// and figures readers; a number that passes the check must be a decimal
// within 64 bits.
#include "HuyaRecordWriter.h"
#include "HuyaRoomFigures.h"
#include "HuyaRoomPage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Rara::HuyaRecordWriter writer([](const QString &, int) {});
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    writer.write(bytes, true);
    writer.write(bytes, false);

    const QString page = QString::fromUtf8(bytes);
    const HuyaRoomPage::Numbers numbers = HuyaRoomPage::numbers(page);
    for (const QString &n : {numbers.id, numbers.sid}) {
        if (HuyaRoomPage::isRoomNumber(n)) {
            bool ok = false;
            if (n.toLongLong(&ok) <= 0 || !ok)
                __builtin_trap();
        }
    }
    HuyaRoomFigures::fromPage(page);
    return 0;
}
