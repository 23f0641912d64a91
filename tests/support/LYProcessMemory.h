#pragma once

// This process's memory as the system counts it, for benchmarks. Include
// from benchmark sources only.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

namespace LYTest {

// A line of /proc/self/status in kB ("VmRSS:" resident now, "VmHWM:" its
// peak), 0 where it is missing.
inline double processStatusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// From here the peak ("VmHWM:") counts anew.
inline void resetPeakResident()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace LYTest
