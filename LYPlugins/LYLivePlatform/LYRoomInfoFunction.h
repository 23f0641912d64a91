#pragma once

#include "LYRoomInfoWorker.h"

#include <QString>

#include <functional>

namespace Rara {

// The room-figures worker of a platform whose query is one blocking function
// of the room: each startQuery runs it on this thread and hands its record to
// the callback, on this thread.
class LYRoomInfoFunction : public LYRoomInfoWorker
{
public:
    using Query = std::function<QString(const QString &room)>;

    LYRoomInfoFunction(Query query, Callback callback)
        : LYRoomInfoWorker(std::move(callback))
        , m_query(std::move(query))
    {
    }
    // Waits for a running query; its record is not delivered any more.
    ~LYRoomInfoFunction() override { stopAndJoin(); }

protected:
    QString queryRoom(const QString &room) override { return m_query(room); }

private:
    const Query m_query;
};

} // namespace Rara
