// libFuzzer entry point: arbitrary bytes as a frame received from the lottery
// service (its act, its fields, the relayed frame inside a "liveRepeater"
// and that frame's act), and as the scrambled "msg" itself. Any text
// scrambled and unscrambled again must come back unchanged.
#include "LotteryWsProtocol.h"
#include "RepeaterScramble.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    LotteryWsProtocol::actOf(text);
    LotteryWsProtocol::loggable(text);
    LotteryWsProtocol::tickets(LotteryWsProtocol::dataOf(text));
    LotteryWsProtocol::staffEntries(text);
    const QString inner = LotteryWsProtocol::innerFrameOf(text);
    LotteryWsProtocol::actOf(inner);
    LotteryWsProtocol::field(inner, QStringLiteral("order_no"));

    const QString unscrambled = unscrambleRepeaterMsg(text);
    LotteryWsProtocol::actOf(unscrambled);

    if (unscrambleRepeaterMsg(scrambleRepeaterMsg(text)) != text)
        __builtin_trap();
    const QString relayed = LotteryWsProtocol::liveRepeater(QStringLiteral("0"), QStringLiteral("1"),
                                                            QStringLiteral("2"), text);
    if (LotteryWsProtocol::innerFrameOf(relayed) != text)
        __builtin_trap();
    return 0;
}
