#pragma once

#include "LYRoomInfoWorker.h"

#include <QString>

#include <functional>

// The room-figures worker: each startQuery asks the channel API for the
// room's channel id and then its figures, on this thread, and hands one
// room-figures record to the callback, on this thread.
class HuomaoInfo : public Rara::LYRoomInfoWorker
{
public:
    explicit HuomaoInfo(std::function<void(QString)> callback);
    // Waits for a running query; its record is not delivered any more.
    ~HuomaoInfo() override;

protected:
    QString queryRoom(const QString &room) override;
};
