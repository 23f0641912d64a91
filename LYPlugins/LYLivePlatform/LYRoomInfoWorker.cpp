#include "LYRoomInfoWorker.h"

#include <QMutexLocker>

namespace Rara {

LYRoomInfoWorker::LYRoomInfoWorker(Callback callback) : QThread(nullptr), m_callback(std::move(callback)) {}

LYRoomInfoWorker::~LYRoomInfoWorker()
{
    stopAndJoin();
}

void LYRoomInfoWorker::stopAndJoin()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopped = true;
    }
    requestInterruption();
    wait();
}

void LYRoomInfoWorker::startQuery(QString room)
{
    QMutexLocker lock(&m_mutex);
    if (m_stopped)
        return;
    m_room = room;
    start();
}

QString LYRoomInfoWorker::room() const
{
    QMutexLocker lock(&m_mutex);
    return m_room;
}

void LYRoomInfoWorker::run()
{
    const QString record = queryRoom(room());
    if (!isInterruptionRequested() && m_callback)
        m_callback(record);
}

} // namespace Rara
