#pragma once

#include "LYToolLibGlobal.h"

#include <QString>

namespace Rara {

// A single-instance key, Linux form: an exclusive lock (flock) on the file
// <app-data>/Deveruv/locks/<key>.lock, folder 0700, file 0600. The system
// lets go of the lock when its holder ends, crashed or not, so a dead
// program never blocks the next start; the file itself stays and means
// nothing without a holder. The lock is tied to its object: another object,
// in this process or another, cannot take the key while it is held.
class LYTOOLLIB_EXPORT LYInstanceLock
{
public:
    explicit LYInstanceLock(const QString &key);
    ~LYInstanceLock(); // lets go of the key
    LYInstanceLock(const LYInstanceLock &) = delete;
    LYInstanceLock &operator=(const LYInstanceLock &) = delete;

    // Takes the key for this object; true when it holds it now (also when it
    // held it already). False when someone else holds it, or when the key is
    // not a usable name or its file cannot be made.
    bool tryLock();
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    QString key() const { return m_key; }

    // The lock file of a key; empty when the key is not usable as a file name.
    static QString lockPath(const QString &key);
    // Whether a program holds the key: tries it and lets go at once. A key
    // that cannot be checked counts as held, so that callers stay on the
    // safe side (a running program is never disturbed).
    static bool isHeld(const QString &key);

private:
    QString m_key;
    int m_fd = -1;
};

} // namespace Rara
