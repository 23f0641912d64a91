#pragma once

#include "LYDanMuQiangGlobal.h"

// The wall's pace: combo merge, the animation's scheduler cycle, the
// bubbles' flight and holds, the banner's run, and the gift ledger's frame.
// Read when a wall, an animation or a ledger frame is built; tests change
// them before building one.
struct LYWallTimings
{
    int comboMs = 1000;
    int cycleMs = 200;
    int msPerPixel = 3;
    int bigHoldMs = 5000;
    int smallHoldMs = 2000;
    int bannerMs = 8000;
    int bannerTailMs = 2000;
    int fetchTimeoutMs = 5000;
    int ledgerFrameMs = 16;

    // Exported so that a test driving the shared library, as the main
    // program links it, changes the library's own.
    LYDANMUQIANG_EXPORT static LYWallTimings &current();
};
