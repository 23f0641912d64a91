#pragma once

#include "LYRoomInfoWorker.h"

#include <QString>

#include <functional>

// The room-figures worker: each startQuery runs one query on this thread and
// hands one room-figures record to the callback, on this thread. While a
// query runs, another startQuery only replaces the stored room.
class BilibiliInfo : public Rara::LYRoomInfoWorker
{
public:
    using ResultCallback = std::function<void(QString)>;

    explicit BilibiliInfo(ResultCallback callback);
    // Waits for a running query; its record is not delivered any more.
    ~BilibiliInfo() override;

protected:
    QString queryRoom(const QString &room) override;
};
