#pragma once

#include "LYRoomInfoWorker.h"

#include <QString>

#include <functional>

// The room-info worker of the Douyu plug-in: each query reads the room's
// figures from the open room API on this thread and hands one room-figures
// record to the callback, on this thread.
class DouyuInfo : public Rara::LYRoomInfoWorker
{
public:
    explicit DouyuInfo(std::function<void(QString)> callback);
    // Waits for a running query.
    ~DouyuInfo() override;

protected:
    QString queryRoom(const QString &room) override;
};
