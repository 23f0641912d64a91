/*
 * Reads processor identification and the time-stamp counter on x86 builds, while other builds
 * report failure or zero; sleeping works on both.
 */
#include "LYProcessorId.h"

#include <QThread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define LY_HAVE_X86_ID 1
#endif

namespace Rara {

LYProcessorId::~LYProcessorId() = default;

bool LYProcessorId::query(quint32 leaf, quint32 regs[4]) const
{
    // Zeroed first, so a refused leaf or a build without the instruction still leaves defined
    // values.
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#ifdef LY_HAVE_X86_ID
    unsigned int a = 0, b = 0, c = 0, d = 0;
    // Checks the leaf against the highest one of its range first.
    if (!__get_cpuid(leaf, &a, &b, &c, &d))
        return false;
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
    return true;
#else
    Q_UNUSED(leaf);
    return false;
#endif
}

quint64 LYProcessorId::timeStamp() const
{
#ifdef LY_HAVE_X86_ID
    return __rdtsc();
#else
    return 0;
#endif
}

void LYProcessorId::sleepMs(int ms) const
{
    QThread::msleep(ulong(ms));
}

} // namespace Rara
