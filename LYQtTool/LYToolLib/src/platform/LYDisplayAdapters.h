#pragma once

#include "LYToolLibGlobal.h"

#include <QString>
#include <QStringList>

namespace Rara {

// The display adapters present: the PCI devices of base class 0x03 listed
// under sysfs, named from the PCI id list when the system has one. Tests
// give a folder tree and an id list of their own.
class LYTOOLLIB_EXPORT LYDisplayAdapters
{
public:
    explicit LYDisplayAdapters(const QString &pciRoot = QStringLiteral("/sys/bus/pci/devices"),
                               const QString &idsFile = defaultIdsFile());

    // One description per adapter, in device-address order.
    QStringList descriptions() const;

    static QString defaultIdsFile();

private:
    QString name(const QString &vendor, const QString &device) const;

    QString m_root;
    QString m_idsFile;
};

} // namespace Rara
