/*
 * Turns a non-blocking try-lock into one with a time limit by polling it about every half
 * millisecond.
 */
#include "HostShareMemLock.h"

#include "platform/LYInstanceLock.h"

#include <QElapsedTimer>
#include <QThread>

HostShareMemLock::HostShareMemLock(const QString &blockName)
    : m_lock(std::make_unique<Rara::LYInstanceLock>(blockName))
{
}

// Defined here because unique_ptr needs the complete LYInstanceLock type to delete it.
HostShareMemLock::~HostShareMemLock() = default;

bool HostShareMemLock::lock(int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Tried before the clock is checked, so a waitMs of 0 still makes one attempt.
        if (m_lock->tryLock())
            return true;
        if (clock.elapsed() >= waitMs)
            return false;
        // Holders keep it for a copy of at most 1025 bytes.
        QThread::usleep(500);
    }
}

void HostShareMemLock::unlock()
{
    m_lock->unlock();
}
