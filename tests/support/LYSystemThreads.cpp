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

QByteArray nameOf(const QString &id)
{
    QFile comm(taskFolder() + QLatin1Char('/') + id + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return QByteArray(); // ended meanwhile
    return comm.readAll().trimmed();
}

} // namespace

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
    for (const QString &id : QDir(taskFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (nameOf(id) == kPooledName)
            ids << id.toInt();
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
