#pragma once

#include "LYToolLibGlobal.h"

#include <QList>

namespace Rara {

// What the memory cleaner needs of the system: the memory load, the right to
// reach other processes, the process list and trimming one process.
class LYTOOLLIB_EXPORT LYProcessMemory
{
public:
    virtual ~LYProcessMemory();
    // Percent of physical memory in use; false when unknown.
    virtual bool memoryLoad(int *percent) = 0;
    // Enables the right to reach other users' processes where this process
    // holds it; true when it is in force.
    virtual bool enableDebugPrivilege() = 0;
    // The running processes; false when the list could not be read at all.
    virtual bool processIds(QList<qint64> *pids) = 0;
    // Moves the process's pages out of memory; false when it cannot be
    // opened. Pages it may not touch are left.
    virtual bool emptyWorkingSet(qint64 pid) = 0;
};

} // namespace Rara
