/*
 * Holds one shared, changeable set of timings, built on first use.
 */
#include "LYWallTimings.h"

LYWallTimings &LYWallTimings::current()
{
    static LYWallTimings timings;
    return timings;
}
