#pragma once

#include "LYRoomInfoWorker.h"

#include <QString>

#include <functional>

// The room-figures worker: each getRoomInfo runs one query on this thread and
// hands one room-figures record to the callback, on this thread.
class ZhanqiInfo : public Rara::LYRoomInfoWorker
{
public:
    using ResultCallback = std::function<void(QString)>;

    explicit ZhanqiInfo(ResultCallback callback);
    // Waits for a running query; its record is not delivered any more.
    ~ZhanqiInfo() override;

    // Queued after a query that runs: each reports for the room it was
    // asked for, and a room already waiting is not queued twice.
    void getRoomInfo(QString roomUrl);

protected:
    QString queryRoom(const QString &roomUrl) override;
};
