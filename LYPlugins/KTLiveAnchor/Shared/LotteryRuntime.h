#pragma once

#include "LotteryProgram.h"

#include <memory>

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

} // namespace LotteryRuntime
