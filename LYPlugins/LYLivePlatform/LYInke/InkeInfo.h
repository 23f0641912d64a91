#pragma once

#include "LYRoomInfoWorker.h"

#include <QString>

#include <functional>

// The room-figures worker: each startQuery runs one query on this thread and
// hands one room-figures record to the callback, on this thread.
class InkeInfo : public Rara::LYRoomInfoWorker
{
public:
    explicit InkeInfo(std::function<void(QString)> callback);
    // Waits for a running query; its record is not delivered any more.
    ~InkeInfo() override;

protected:
    QString queryRoom(const QString &room) override;
};
