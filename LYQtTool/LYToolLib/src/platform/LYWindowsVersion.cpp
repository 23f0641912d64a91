/*
 * Names the Windows release by an exact major and minor match in a short table, with one fallback
 * word for everything else.
 */
#include "platform/LYWindowsVersion.h"

namespace Rara {

QString LYWindowsVersion::current()
{
    return word(QOperatingSystemVersion::current());
}

QString LYWindowsVersion::word(const QOperatingSystemVersion &version)
{
    if (version.type() != QOperatingSystemVersion::Windows)
        return QStringLiteral("unknow");
    static const struct { int major, minor; const char *word; } known[] = {
        {5, 0, "windows2000"}, {5, 1, "windowsXP"}, {5, 2, "windows2003"},
        {6, 0, "windowsVISTA"}, {6, 1, "windows7"}, {6, 2, "windows8"},
        {6, 3, "windows8.1"}, {10, 0, "windows10"},
    };
    for (const auto &k : known) {
        // An unset minor number is -1 and counts as 0, so 10 alone gives windows10; 6.4 matches no
        // row.
        if (version.majorVersion() == k.major && qMax(0, version.minorVersion()) == k.minor)
            return QString::fromLatin1(k.word);
    }
    return QStringLiteral("unknow");
}

} // namespace Rara
