#pragma once

#include "HuyaLiveStart.h"
#include "LYLiveStartFunction.h"

// The live-start worker: HuyaLiveStart::run on a thread of its own (see
// Rara::LYLiveStartFunction).
class HuyaLive : public Rara::LYLiveStartFunction
{
public:
    explicit HuyaLive(Callback callback)
        : LYLiveStartFunction(&HuyaLiveStart::run, std::move(callback))
    {
    }
};
