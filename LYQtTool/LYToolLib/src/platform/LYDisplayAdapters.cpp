/*
 * Lists PCI display adapters by reading small hex files under a device folder and looking the ids
 * up in a text id list. descriptions() walks the folders, keeps those of the display class and
 * hands vendor and device ids to name(), which scans the list afresh for each adapter. Both paths
 * are set at construction, and a missing list costs just the readable names.
 */
#include "LYDisplayAdapters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Rara {

namespace {

// Gives bare lower-case digits, so "0x10DE\n" becomes "10de" and compares directly with ids from
// the list. An unreadable file gives an empty string.
QString readHex(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromLatin1(f.read(64)).trimmed().toLower();
    if (text.startsWith(QLatin1String("0x")))
        text = text.mid(2);
    return text;
}

} // namespace

LYDisplayAdapters::LYDisplayAdapters(const QString &pciRoot, const QString &idsFile)
    : m_root(pciRoot)
    , m_idsFile(idsFile)
{
}

QString LYDisplayAdapters::defaultIdsFile()
{
    for (const char *candidate : {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"}) {
        if (QFileInfo::exists(QLatin1String(candidate)))
            return QLatin1String(candidate);
    }
    return QString();
}

QStringList LYDisplayAdapters::descriptions() const
{
    QStringList out;
    const QDir root(m_root);
    const QStringList devices = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &dev : devices) {
        bool ok = false;
        const uint cls = readHex(root.filePath(dev + QLatin1String("/class"))).toUInt(&ok, 16);
        // The class is a 24-bit number with the base class on top: 0x030200 >> 16 is 0x03 and
        // stays, 0x020000 gives 0x02 and is skipped.
        if (!ok || (cls >> 16) != 0x03)
            continue;
        const QString vendor = readHex(root.filePath(dev + QLatin1String("/vendor")));
        const QString device = readHex(root.filePath(dev + QLatin1String("/device")));
        // Descriptions are at most 127 characters, as the system's own are.
        out << name(vendor, device).left(127);
    }
    return out;
}

QString LYDisplayAdapters::name(const QString &vendor, const QString &device) const
{
    const QString fallback = QStringLiteral("Display adapter [%1:%2]").arg(vendor, device);
    QFile ids(m_idsFile);
    if (m_idsFile.isEmpty() || !ids.open(QIODevice::ReadOnly | QIODevice::Text))
        return fallback;
    // Vendor lines: "vvvv  Name"; its devices follow as "\tdddd  Name".
    QString vendorName;
    while (!ids.atEnd()) {
        const QString line = QString::fromUtf8(ids.readLine()).remove(QLatin1Char('\n'));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (!line.startsWith(QLatin1Char('\t'))) {
            if (!vendorName.isEmpty())
                break; // past our vendor's devices
            if (line.startsWith(QLatin1String("C ")))
                break; // device classes follow the vendors
            if (line.left(4).toLower() == vendor)
                vendorName = line.mid(4).trimmed();
            continue;
        }
        // Two tabs mark subsystem lines, which belong to the device above and must not be matched
        // as devices.
        if (!vendorName.isEmpty() && !line.startsWith(QLatin1String("\t\t"))
            && line.mid(1, 4).toLower() == device)
            return vendorName + QLatin1Char(' ') + line.mid(5).trimmed();
    }
    // A known vendor with an unlisted device still gets its name, put before the bracketed ids.
    return vendorName.isEmpty() ? fallback : vendorName + QLatin1Char(' ') + fallback;
}

} // namespace Rara
