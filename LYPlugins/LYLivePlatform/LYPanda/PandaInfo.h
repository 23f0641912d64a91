#pragma once

#include "PandaRoomFigures.h"
#include "LYRoomInfoFunction.h"

// The room-figures worker: each startQuery runs one query on this thread and
// hands one room-figures record to the callback, on this thread (see
// Rara::LYRoomInfoFunction).
class PandaInfo : public Rara::LYRoomInfoFunction
{
public:
    explicit PandaInfo(Callback callback) : LYRoomInfoFunction(&PandaRoomFigures::query, std::move(callback)) {}
};
