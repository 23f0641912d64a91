#include "LYDownLoadManager.h"

#include "Task.h"

#include <QDateTime>
#include <QDebug>
#include <QThread>

namespace Rara {

LYDownLoadManager::LYDownLoadManager(QObject *parent)
    : QObject(parent)
    , task(new Task)
    , workerThread(new QThread(this))
{
    task->moveToThread(workerThread);
    connect(workerThread, &QThread::started, task, &Task::doWork);
    // The task and its network objects belong to the worker thread, so they
    // are deleted there, as the thread ends.
    connect(workerThread, &QThread::finished, task, &QObject::deleteLater);
}

LYDownLoadManager::~LYDownLoadManager()
{
    qDebug() << "LYDownLoadManager: closing";
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + 800;
    while (QDateTime::currentMSecsSinceEpoch() <= until)
        QThread::msleep(100);
    qDebug() << "LYDownLoadManager: ending the worker";
    workerThread->exit(0);
    workerThread->wait();
    qDebug() << "LYDownLoadManager: worker ended";
    delete workerThread;
    if (!started)
        delete task; // never ran, so never deleted by its thread
}

void LYDownLoadManager::downloadFileWithFunc(QString url, QString path, std::function<void()> done)
{
    if (started)
        return; // the thread runs its one download only once
    started = true;
    task->setUrlFileName(std::move(url), std::move(path), std::move(done));
    workerThread->start(QThread::InheritPriority);
}

} // namespace Rara
