#pragma once

#include "LotteryCenterVelmar.h"

#include <memory>

namespace Rara {
class LYInstanceLock;
}
class GlobalApplication;
class LaunchArgument;

// The draw centre's start, in the steps main() takes.
namespace CenterStartup {

// The program's single-instance key, held while the lock lives; null after
// the "already running" box when another instance holds it.
std::unique_ptr<Rara::LYInstanceLock> claimInstance();

// Makes the settings file list "SSH"/"host", "user" and "pwd" (empty when
// unset); nothing reads them.
void ensureSshKeys();

// options with the pauses a stand-in host set for the whole program
// (LotteryRuntime::applyHostTimings): "connectDelayMs", "joinWaitMs",
// "closeWaitMs", "luckyWaitMs", "relayWaitMs" and the proxy's
// "requestTimeoutMs".
LotteryCenterOptions withHostTimings(LotteryCenterOptions options);

// Builds the draw window from the launch record, hands it the key presses,
// runs the event loop and tears the window down; the loop's result.
int run(GlobalApplication &app, const LaunchArgument &launch, const LotteryCenterOptions &options = LotteryCenterOptions());

} // namespace CenterStartup
