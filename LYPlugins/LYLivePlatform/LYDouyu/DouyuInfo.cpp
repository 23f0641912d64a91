#include "DouyuInfo.h"

#include "DouyuInfoJob.h"

#include <QMutexLocker>

DouyuInfo::DouyuInfo(std::function<void(QString)> callback)
    : callback(std::move(callback))
{
}

DouyuInfo::~DouyuInfo()
{
    wait();
}

void DouyuInfo::startQuery(QString room)
{
    {
        QMutexLocker locker(&roomLock);
        this->room = room;
    }
    start();
}

void DouyuInfo::run()
{
    QString current;
    {
        QMutexLocker locker(&roomLock);
        current = room;
    }
    const QString record = DouyuInfoJob().run(current);
    if (callback)
        callback(record);
}
