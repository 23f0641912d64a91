/*
 * Maps each lottery program to its fixed strings; whatever is not Console gets the draw centre's
 * values.
 */
#include "LotteryProgram.h"

namespace LotteryPrograms {

QString instanceKey(LotteryProgram program)
{
    return program == LotteryProgram::Console ? QStringLiteral("KTLiveAnchor") : QStringLiteral("KTLotteryCenter");
}

QString role(LotteryProgram program)
{
    return program == LotteryProgram::Console ? QStringLiteral("0") : QStringLiteral("1");
}

} // namespace LotteryPrograms
