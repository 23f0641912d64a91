/*
 * Reports installed memory, parsed from a meminfo text, together with the address space open to
 * this process. read() writes its two outputs only after the figure has been checked, so a failure
 * leaves them untouched.
 */
#include "LYMemoryStatus.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/resource.h>

namespace Rara {

LYMemoryStatus::LYMemoryStatus(const QString &meminfoPath)
    : m_meminfoPath(meminfoPath)
{
}

LYMemoryStatus::~LYMemoryStatus() = default;

bool LYMemoryStatus::read(quint64 *totalPhysical, quint64 *totalVirtual) const
{
    QFile f(m_meminfoPath);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    static const QRegularExpression memTotal(QStringLiteral("^MemTotal:\\s*(\\d+)\\s*kB\\s*$"),
                                             QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = memTotal.match(QString::fromLatin1(f.readAll()));
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const quint64 kib = m.captured(1).toULongLong(&ok);
    // The limit is 2^54 - 1, the largest KiB count whose product with 1024 still fits 64 bits.
    if (!ok || kib > (~quint64(0) >> 10))
        return false;
    *totalPhysical = kib * 1024;
    *totalVirtual = userAddressSpace();
    return true;
}

quint64 LYMemoryStatus::userAddressSpace()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return quint64(limit.rlim_cur);
#if defined(__x86_64__)
    // The lower half of a 48-bit address range, less the one page Linux keeps unused at its top.
    return (quint64(1) << 47) - 4096;
#elif defined(__aarch64__)
    return quint64(1) << 48;
#else
    return sizeof(void *) == 4 ? quint64(3) << 30 : quint64(1) << 47;
#endif
}

} // namespace Rara
