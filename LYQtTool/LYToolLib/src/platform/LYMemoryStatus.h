#pragma once

#include "LYToolLibGlobal.h"

#include <QString>

namespace Rara {

// The machine's installed memory and the size of this process's user address
// space. Tests point it at a meminfo file of their own or derive a fake.
class LYTOOLLIB_EXPORT LYMemoryStatus
{
public:
    explicit LYMemoryStatus(const QString &meminfoPath = QStringLiteral("/proc/meminfo"));
    virtual ~LYMemoryStatus();

    // Both sizes in bytes; false when the system gives no figures.
    virtual bool read(quint64 *totalPhysical, quint64 *totalVirtual) const;

    // The user address space this process may use: its address-space limit
    // when one is set, else the architecture's user range.
    static quint64 userAddressSpace();

private:
    QString m_meminfoPath;
};

} // namespace Rara
