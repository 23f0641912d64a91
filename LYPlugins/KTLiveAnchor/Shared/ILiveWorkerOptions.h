#pragma once

#include "LotteryProgram.h"

// The websocket worker's program and timings. The defaults are the system's;
// tests shorten them.
struct ILiveWorkerOptions
{
    // The draw centre's worker adds its ping signal and two diagnostic lines.
    LotteryProgram program = LotteryProgram::Console;
    int pingIntervalMs = 30000;
    // After each frame sent, and each turn of the send loop.
    int pauseMs = 1000;
    // The connect wait, and the reconnect wait before a send.
    int connectTimeoutMs = 1000;
    // A pause turns events for at most eventSliceMs, then sleeps sleepMs.
    int eventSliceMs = 100;
    int sleepMs = 200;
};
