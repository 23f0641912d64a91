#pragma once

#include "ILiveWorkerOptions.h"

namespace LYTest {

// The websocket worker with pauses of a few milliseconds and no ping unless
// a test sets one.
inline ILiveWorkerOptions fastWorker(LotteryProgram program = LotteryProgram::Console)
{
    ILiveWorkerOptions o;
    o.program = program;
    o.pingIntervalMs = 3600 * 1000;
    o.pauseMs = 20;
    o.connectTimeoutMs = 5000;
    o.eventSliceMs = 5;
    o.sleepMs = 5;
    return o;
}

} // namespace LYTest
