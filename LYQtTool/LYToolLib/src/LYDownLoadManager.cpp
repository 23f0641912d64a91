#include "LYDownLoadManager.h"

#include "Task.h"

#include <QDebug>
#include <QThread>

namespace Rara {

namespace {

// How long destroying the object waits for its worker thread.
const int kJoinMs = 5000;

} // namespace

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
    // Quitting ends the worker's loops at once; only a completion function
    // still running holds it up, and that is not waited for without end.
    workerThread->exit(0);
    if (!workerThread->wait(kJoinMs)) {
        qDebug() << "LYDownLoadManager: worker still busy after" << kJoinMs << "ms, left to end on its own";
        // Deleting a running thread would abort the program: it goes, with
        // the task, once it has ended.
        workerThread->setParent(nullptr);
        connect(workerThread, &QThread::finished, workerThread, &QObject::deleteLater);
        if (workerThread->isFinished()) // ended meanwhile
            workerThread->deleteLater();
        return;
    }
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
