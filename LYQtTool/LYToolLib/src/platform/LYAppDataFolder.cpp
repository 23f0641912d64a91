#include "platform/LYAppDataFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace Rara {

QString LYAppDataFolder::path()
{
    const QByteArray env = qgetenv("APPDATA");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base);
}

QString LYAppDataFolder::file(const QString &relative)
{
    return path() + QLatin1Char('/') + relative;
}

} // namespace Rara
