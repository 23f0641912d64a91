// libFuzzer entry point: arbitrary bytes as the room-settings page, a room
// page, a room string and a channel answer through every reader. The room
// number must be 1 to 15 ASCII digits when there is one.
#include "HuomaoPages.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    HuomaoPages::roomAddress(text);
    HuomaoPages::pushKey(text);
    HuomaoPages::currentTitle(text);
    HuomaoPages::currentCategory(text);
    HuomaoPages::categories(text);
    HuomaoPages::notice(text);
    HuomaoPages::introduction(text);
    HuomaoPages::channelInfo(text);
    HuomaoPages::roomFigures(text);
    HuomaoPages::decodeEntities(text);
    const QString number = HuomaoPages::roomNumber(text);
    if (number.size() > 15)
        __builtin_trap();
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            __builtin_trap();
    }
    return 0;
}
