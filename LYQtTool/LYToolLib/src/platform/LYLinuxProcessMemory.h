#pragma once

#include "platform/LYProcessMemory.h"

namespace Rara {

// /proc for the load and the process list, capabilities for the right to
// reach other processes, process_madvise(MADV_PAGEOUT) to trim one.
class LYTOOLLIB_EXPORT LYLinuxProcessMemory : public LYProcessMemory
{
public:
    bool memoryLoad(int *percent) override;
    bool enableDebugPrivilege() override;
    bool processIds(QList<qint64> *pids) override;
    bool emptyWorkingSet(qint64 pid) override;
};

} // namespace Rara
