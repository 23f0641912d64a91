#pragma once

#include "LYJobThread.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace Rara {

// A room-figures worker: each query runs on the worker's own thread and
// hands one room-figures record to the callback, on that thread. Queries run
// one after another in the order they were asked for, each for its own room,
// so figures are only ever reported for the room they were fetched for; a
// query asked for while the same room already waits in line is not queued
// twice.
//
// A subclass calls stopAndJoin() first thing in its destructor: a query still
// running must not reach a subclass that is half gone.
class LYRoomInfoWorker : public LYJobThread
{
public:
    using Callback = std::function<void(QString)>;
    // Handed the room a record was fetched for, with the record.
    using RoomCallback = std::function<void(QString room, QString roomInfo)>;

    explicit LYRoomInfoWorker(Callback callback);

    // Takes the place of the callback, for an owner that reports each
    // record with its room.
    void setRoomCallback(RoomCallback callback) { m_roomCallback = std::move(callback); }

    // stopAndJoin() drops the queries not yet begun, ends a running one's
    // requests and waits for it; its record is not delivered any more, and
    // no query starts afterwards.
    void startQuery(QString room);

protected:
    // The query, on the worker's thread: the record for room.
    virtual QString queryRoom(const QString &room) = 0;

private:
    Callback m_callback;
    RoomCallback m_roomCallback;
    mutable QMutex m_waitingMutex;
    QStringList m_waiting; // rooms queued and not yet begun
};

} // namespace Rara
