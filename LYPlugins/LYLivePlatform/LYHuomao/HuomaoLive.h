#pragma once

#include "HuomaoLiveStart.h"
#include "LYLiveStartFunction.h"

// The live-start worker: HuomaoLiveStart::run on a thread of its own (see
// Rara::LYLiveStartFunction).
class HuomaoLive : public Rara::LYLiveStartFunction
{
public:
    explicit HuomaoLive(Callback callback)
        : LYLiveStartFunction(&HuomaoLiveStart::run, std::move(callback))
    {
    }
};
