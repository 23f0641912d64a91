/*
 * Logs the memory load, asks the given system object to empty the working set of each listed
 * process and logs the load again, all from within the constructor, with debug output as the only
 * report.
 */
#include "LYClearMemory.h"

#include "platform/LYLinuxProcessMemory.h"

#include <QDebug>
#include <QElapsedTimer>

LYClearMemory::LYClearMemory()
{
    Rara::LYLinuxProcessMemory system;
    run(system);
}

LYClearMemory::LYClearMemory(Rara::LYProcessMemory &system)
{
    run(system);
}

void LYClearMemory::run(Rara::LYProcessMemory &system)
{
    qDebug() << "Before Cleaning";
    PrintMemoryStatus(system);

    QElapsedTimer timer;
    timer.start();
    // Asked for before the walk, which is what it is meant to help. The result is not used, so a
    // refusal does not stop the run.
    EnableDebugPrivilege(system);
    const int walked = EmptyAllProcess(system);
    const double seconds = timer.nsecsElapsed() / 1e9;

    // Zero only when the process list could not be read; processes that could not be emptied still
    // end in the completed message.
    if (walked) {
        qDebug().noquote() << "Clean Completed, in seconds: " + QString::number(seconds);
        qDebug() << "After Cleaning";
        PrintMemoryStatus(system);
    } else {
        qDebug() << "Clean Failed!";
    }
}

void LYClearMemory::PrintMemoryStatus(Rara::LYProcessMemory &system)
{
    int load = 0;
    if (system.memoryLoad(&load))
        qDebug().noquote() << QStringLiteral("GlobalMemoryStatusEx Successed! memory in use: %1%").arg(load);
    else
        qDebug() << "GlobalMemoryStatusEx Failed!";
}

int LYClearMemory::EnableDebugPrivilege(Rara::LYProcessMemory &system)
{
    return system.enableDebugPrivilege() ? 1 : 0;
}

int LYClearMemory::EmptyAllProcess(Rara::LYProcessMemory &system)
{
    QList<qint64> pids;
    if (!system.processIds(&pids))
        return 0;
    // A process that is gone or out of reach is skipped.
    for (qint64 pid : qAsConst(pids))
        system.emptyWorkingSet(pid);
    return 1;
}
