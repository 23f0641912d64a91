#include "LYSystemThreads.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace LYTest {

namespace {

// The name Qt 5 gives every thread of a QThreadPool, as the system keeps it.
const QByteArray kPooledName = "Thread (pooled)";

QString taskFolder()
{
    return QStringLiteral("/proc/self/task");
}

// One of the thread's files under the task folder; empty once it ended.
QByteArray taskFile(int id, const char *file)
{
    QFile f(taskFolder() + QLatin1Char('/') + QString::number(id) + QLatin1Char('/') + QLatin1String(file));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

} // namespace

QList<int> LYSystemThreads::all()
{
    QList<int> ids;
    for (const QString &id : QDir(taskFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids << id.toInt();
    return ids;
}

QByteArray LYSystemThreads::name(int id)
{
    return taskFile(id, "comm").trimmed();
}

qint64 LYSystemThreads::cpuNs(int id)
{
    const QByteArray stat = taskFile(id, "schedstat");
    return stat.isEmpty() ? -1 : stat.split(' ').value(0).toLongLong();
}

int LYSystemThreads::currentId()
{
    return int(::syscall(SYS_gettid));
}

bool LYSystemThreads::isAlive(int id)
{
    return QDir(taskFolder() + QLatin1Char('/') + QString::number(id)).exists();
}

QList<int> LYSystemThreads::pooled()
{
    QList<int> ids;
    for (int id : all()) {
        if (name(id) == kPooledName)
            ids << id;
    }
    return ids;
}

bool LYSystemThreads::waitForPooledThreads(int timeoutMs)
{
    // No event loop: this also runs after the application object is gone.
    QElapsedTimer t;
    t.start();
    while (!pooled().isEmpty()) {
        if (t.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace LYTest
