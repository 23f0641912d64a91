#pragma once

#include "LotteryProgram.h"

#include <QtGlobal>

#include <functional>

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
    // The pause's clock (ms, monotonic) and its sleep; empty, the steady
    // clock and QThread::msleep. A test that judges the pace runs the
    // worker on a clock of its own, so that the machine's load is no part
    // of what it measures.
    std::function<qint64()> now;
    std::function<void(int ms)> sleep;
};
