#pragma once

#include "BilibiliRoomFigures.h"
#include "LYRoomInfoFunction.h"

// The room-figures worker: each startQuery runs one query on this thread and
// hands one room-figures record to the callback, on this thread (see
// Rara::LYRoomInfoFunction).
class BilibiliInfo : public Rara::LYRoomInfoFunction
{
public:
    explicit BilibiliInfo(Callback callback) : LYRoomInfoFunction(&BilibiliRoomFigures::query, std::move(callback)) {}
};
