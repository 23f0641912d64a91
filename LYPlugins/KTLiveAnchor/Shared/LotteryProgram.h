#pragma once

#include <QString>

// Which of the two lottery programs a shared layer serves. The layers are
// the same; the program only picks the few points in which the two differ
// (role, endpoint, texts, diagnostics).
enum class LotteryProgram { Console, Centre };

namespace LotteryPrograms {

// The single-instance key: "KTLiveAnchor" or "KTLotteryCenter".
QString instanceKey(LotteryProgram program);
// The role in the lottery service's frames: "0" the console, "1" a draw centre.
QString role(LotteryProgram program);

} // namespace LotteryPrograms
