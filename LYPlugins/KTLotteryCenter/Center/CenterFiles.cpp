/*
 * Builds the draw centre's paths under the application data folder; the order number is the one
 * part that comes from a caller, and it passes through safeFileName() first.
 */
#include "CenterFiles.h"

#include "platform/LYAppDataFolder.h"

namespace CenterFiles {

QString safeFileName(const QString &name)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString out = name;
    for (QChar &c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c))
            c = QLatin1Char('_');
    // Dots survive the loop, so the names that mean a folder are caught here; "12/3" has already
    // become "12_3".
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("_");
    return out;
}

QString screenshotFolder()
{
    return Rara::LYAppDataFolder::file(QStringLiteral("DeveruvLottery/screenshot"));
}

QString screenshotPath(const QString &orderNo)
{
    return screenshotFolder() + QLatin1Char('/') + safeFileName(orderNo) + QStringLiteral(".jpg");
}

QString imageFolder()
{
    return Rara::LYAppDataFolder::file(QStringLiteral("DeveruvLottery/image"));
}

} // namespace CenterFiles
