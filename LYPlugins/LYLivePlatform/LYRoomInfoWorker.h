#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <functional>

namespace Rara {

// A room-figures worker: each query runs on the worker's own thread and
// hands one room-figures record to the callback, on that thread. A query
// asked for while one runs only replaces the room; the running one goes on
// and reports.
//
// A subclass calls stopAndJoin() first thing in its destructor: a query still
// running must not reach a subclass that is half gone.
class LYRoomInfoWorker : public QThread
{
public:
    using Callback = std::function<void(QString)>;

    explicit LYRoomInfoWorker(Callback callback);
    ~LYRoomInfoWorker() override;

    void startQuery(QString room);
    // Waits for a running query; its record is not delivered any more, and
    // no query starts afterwards.
    void stopAndJoin();

protected:
    // The query, on the worker's thread: the record for room.
    virtual QString queryRoom(const QString &room) = 0;
    QString room() const;

private:
    void run() override;

    Callback m_callback;
    mutable QMutex m_mutex;
    QString m_room;
    bool m_stopped = false;
};

} // namespace Rara
