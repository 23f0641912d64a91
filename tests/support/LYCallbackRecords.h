#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <functional>

namespace LYTest {

// Collects what a worker hands to its result callback, and on which thread.
// Read the fields directly only once the worker has finished; the accessors
// may be used while it runs.
struct LYCallbackRecords
{
    mutable QMutex mutex;
    QStringList records;
    QList<QThread *> threads;

    std::function<void(QString)> callback()
    {
        return [this](QString record) {
            QMutexLocker lock(&mutex);
            records.append(record);
            threads.append(QThread::currentThread());
        };
    }
    int count() const
    {
        QMutexLocker lock(&mutex);
        return records.size();
    }
    QString record(int i) const
    {
        QMutexLocker lock(&mutex);
        return records.value(i);
    }
    QJsonObject json(int i) const
    {
        return QJsonDocument::fromJson(record(i).toUtf8()).object();
    }
    QThread *thread(int i) const
    {
        QMutexLocker lock(&mutex);
        return threads.value(i);
    }
};

} // namespace LYTest
