#pragma once

#include "LYToolLibGlobal.h"

namespace Rara {
class LYProcessMemory;
}

// Moves out of memory the pages of every process this one may reach, and
// writes the memory load before and after. Constructing it does the job.
class LYTOOLLIB_EXPORT LYClearMemory
{
public:
    LYClearMemory();
    explicit LYClearMemory(Rara::LYProcessMemory &system);

private:
    void run(Rara::LYProcessMemory &system);
    void PrintMemoryStatus(Rara::LYProcessMemory &system);
    int EnableDebugPrivilege(Rara::LYProcessMemory &system);
    int EmptyAllProcess(Rara::LYProcessMemory &system);
};
