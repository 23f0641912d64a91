#pragma once

#include "QuanminRoomFigures.h"
#include "LYRoomInfoFunction.h"

// The room-figures worker: each startQuery runs one query on this thread and
// hands one room-figures record to the callback, on this thread (see
// Rara::LYRoomInfoFunction).
class QuanminInfo : public Rara::LYRoomInfoFunction
{
public:
    explicit QuanminInfo(Callback callback) : LYRoomInfoFunction(&QuanminRoomFigures::query, std::move(callback)) {}
};
