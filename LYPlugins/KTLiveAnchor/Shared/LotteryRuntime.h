#pragma once

#include "LotteryProgram.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace Rara {
class LYInstanceLock;
}

namespace LotteryRuntime {

// A fixed wait of ms milliseconds that keeps the program's events turning:
// until the time has passed, process pending events for at most 100 ms,
// then sleep 100 ms.
void waitProcessingEvents(int ms);

// Takes the program's single-instance key for as long as the returned lock
// lives; null when another instance holds it. The key is a lock the system
// lets go of when its holder ends, so a crashed run never blocks the next.
std::unique_ptr<Rara::LYInstanceLock> claimSingleInstance(LotteryProgram program);

// The pauses a stand-in host set for the whole program, read from the
// application's property "lotteryTimings" (a map of names to milliseconds):
// each named field found there with a value of 0 or more is replaced. Without
// the property the system's values hold.
void applyHostTimings(std::initializer_list<std::pair<const char *, int *>> fields);

} // namespace LotteryRuntime
