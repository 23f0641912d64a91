#pragma once

#include "LYRoomInfoWorker.h"

#include <QString>

#include <functional>

// The room-figures worker: each startQuery fetches the room page on this
// thread and hands one room-figures record to the callback, on this thread.
// An address without a scheme takes the one of the web-host setting.
class HuyaInfo : public Rara::LYRoomInfoWorker
{
public:
    explicit HuyaInfo(std::function<void(QString)> callback);
    // Waits for a running query; its record is not delivered any more.
    ~HuyaInfo() override;

protected:
    QString queryRoom(const QString &roomAddress) override;
};
