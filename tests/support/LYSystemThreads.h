#pragma once

#include <QByteArray>
#include <QList>

namespace LYTest {

// This process's threads as the system sees them (/proc/self/task).
//
// Qt's wait on a thread (QThread::wait, QThreadPool::waitForDone, the
// application object's stop of the global pool) returns once the thread's
// run() is over. The system thread then still runs its thread-exit handlers:
// OpenSSL frees a thread's state there. A process that exits in that moment
// runs OpenSSL's exit handler first, which drops its thread keys, and the
// thread's state is lost; the leak checker reports it.
class LYSystemThreads
{
public:
    // The calling thread's system id.
    static int currentId();
    // The thread of that id is still running or ending.
    static bool isAlive(int id);
    // Every thread of this process, and each one's name as the system keeps
    // it (empty once it ended).
    static QList<int> all();
    static QByteArray name(int id);
    // The time the thread has run on a core, in nanoseconds (its schedstat);
    // -1 once it ended.
    static qint64 cpuNs(int id);
    // The threads of Qt's thread pools, by the name Qt gives each of them.
    static QList<int> pooled();
    // Waits until no thread of a Qt thread pool is left in the system; false
    // when timeoutMs passed first. For use once the pools were stopped (the
    // application object is gone, or waitForDone returned): an idle pool
    // thread ends only when its pool stops it or it expires.
    static bool waitForPooledThreads(int timeoutMs);
};

} // namespace LYTest
