#pragma once

#include "LYToolLibGlobal.h"

#include <QObject>
#include <QString>

#include <functional>

class QThread;

namespace Rara {

class Task;

// Runs one download on a worker thread of its own and calls done there when
// the file is in place (not on failure). One download per object: create a
// new object for the next one. Destroying it ends the worker thread: a
// download still running is dropped and done not called; a done still
// running is waited for five seconds at most, and its thread then ends on
// its own.
class LYTOOLLIB_EXPORT LYDownLoadManager : public QObject
{
    Q_OBJECT
public:
    explicit LYDownLoadManager(QObject *parent = nullptr);
    ~LYDownLoadManager() override;

    void downloadFileWithFunc(QString url, QString path, std::function<void()> done);

private:
    Task *task;
    QThread *workerThread;
    bool started = false;
};

} // namespace Rara
