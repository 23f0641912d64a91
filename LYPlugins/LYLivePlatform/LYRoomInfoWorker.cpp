#include "LYRoomInfoWorker.h"

#include <QMutexLocker>

namespace Rara {

LYRoomInfoWorker::LYRoomInfoWorker(Callback callback) : m_callback(std::move(callback)) {}

void LYRoomInfoWorker::startQuery(QString room)
{
    {
        QMutexLocker lock(&m_waitingMutex);
        // A host that asks again and again while a server is slow queues
        // each room once.
        if (m_waiting.contains(room))
            return;
        m_waiting.append(room);
    }
    const bool queued = post([this, room] {
        {
            QMutexLocker lock(&m_waitingMutex);
            m_waiting.removeOne(room);
        }
        const QString record = queryRoom(room);
        if (isJobStopAsked())
            return;
        if (m_roomCallback)
            m_roomCallback(room, record);
        else if (m_callback)
            m_callback(record);
    });
    if (!queued) {
        QMutexLocker lock(&m_waitingMutex);
        m_waiting.removeOne(room);
    }
}

} // namespace Rara
