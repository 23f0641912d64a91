#pragma once

#include "InkeRoomFigures.h"
#include "LYRoomInfoFunction.h"

// The room-figures worker: each startQuery runs one query on this thread and
// hands one room-figures record to the callback, on this thread (see
// Rara::LYRoomInfoFunction).
class InkeInfo : public Rara::LYRoomInfoFunction
{
public:
    explicit InkeInfo(Callback callback) : LYRoomInfoFunction(&InkeRoomFigures::query, std::move(callback)) {}
};
