#include "ZhanqiInfo.h"

#include "ZhanqiRoomFigures.h"

#include <QMutexLocker>

ZhanqiInfo::ZhanqiInfo(ResultCallback callback) : QThread(nullptr), resultCallback(std::move(callback)) {}

ZhanqiInfo::~ZhanqiInfo()
{
    {
        QMutexLocker lock(&m_lock);
        m_closing = true;
    }
    wait();
}

void ZhanqiInfo::getRoomInfo(QString url)
{
    QMutexLocker lock(&m_lock);
    if (m_closing)
        return;
    roomUrl = url;
    start();
}

void ZhanqiInfo::run()
{
    QString url;
    {
        QMutexLocker lock(&m_lock);
        url = roomUrl;
    }
    const QString record = ZhanqiRoomFigures::query(url);
    {
        // The owner is going away: whatever the callback reaches may be gone.
        QMutexLocker lock(&m_lock);
        if (m_closing)
            return;
    }
    if (resultCallback)
        resultCallback(record);
}
