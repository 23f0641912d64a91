#pragma once

#include <QString>

#include <memory>

namespace Rara {
class LYInstanceLock;
}

// The lock every party of the host block takes around its step: each writer
// around "find the NUL, append", the main program around "read, empty".
// Without it two programs appending at once could both write at the same NUL
// and one message would be lost or torn.
//
// Linux form: an exclusive lock on <app-data>/Deveruv/locks/<block name>.lock
// (the single-instance lock file of the same key). The system lets go of it
// when its holder ends, so a writer that crashed inside its step never
// blocks the others.
class HostShareMemLock
{
public:
    explicit HostShareMemLock(const QString &blockName);
    ~HostShareMemLock();
    HostShareMemLock(const HostShareMemLock &) = delete;
    HostShareMemLock &operator=(const HostShareMemLock &) = delete;

    // Waits at most waitMs for the lock; true when held now.
    bool lock(int waitMs);
    void unlock();

private:
    std::unique_ptr<Rara::LYInstanceLock> m_lock;
};
