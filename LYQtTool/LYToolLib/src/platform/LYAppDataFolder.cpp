#include "platform/LYAppDataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace Rara {

namespace {

// One folder below app-data: made 0700, or shut to others' writes when it
// is the user's and open to them. False when there is no folder.
bool makeOwnFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) == 0)
        return ::chmod(path.constData(), 0700) == 0;
    if (errno != EEXIST)
        return false;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid == ::geteuid() && (st.st_mode & 022) != 0)
        return ::chmod(path.constData(), st.st_mode & 07755) == 0;
    return true;
}

} // namespace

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

bool LYAppDataFolder::makeFolder(const QString &folder)
{
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    const QString base = path();
    if (target != base && !target.startsWith(base + QLatin1Char('/')))
        return QDir().mkpath(target);
    // App-data itself is the user's standard folder, or one the user named:
    // made if missing, never changed.
    if (!QFileInfo(base).isDir()) {
        if (!QDir().mkpath(QFileInfo(base).absolutePath()))
            return false;
        if (::mkdir(QFile::encodeName(base).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    QString at = base;
    for (const QString &step : target.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + step;
        if (!makeOwnFolder(at))
            return false;
    }
    return true;
}

} // namespace Rara
