#include "InstallFolder.h"

#include "platform/LYAppDataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// System hierarchies: the folders directly in them belong to the system
// (/usr/share, /usr/local/bin, /var/lib, ...), as do the top-level ones.
const char *const kSystemParents[] = {"/usr", "/usr/local", "/var"};

QString canonical(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(path) : c;
}

bool isSameOrBelow(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

QSet<QString> userFolders()
{
    QSet<QString> folders;
    const QStandardPaths::StandardLocation kinds[] = {
        QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
        QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation,
        QStandardPaths::MoviesLocation, QStandardPaths::PicturesLocation,
        QStandardPaths::ApplicationsLocation, QStandardPaths::GenericDataLocation,
        QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation,
        QStandardPaths::TempLocation};
    for (QStandardPaths::StandardLocation kind : kinds) {
        const QString path = QStandardPaths::writableLocation(kind);
        if (!path.isEmpty())
            folders.insert(canonical(path));
    }
    folders.insert(canonical(Rara::LYAppDataFolder::path()));
    folders.insert(canonical(QDir::tempPath()));
    return folders;
}

} // namespace

QString InstallFolder::fromUninstallString(const QString &uninstallString)
{
    const QString path = uninstallerPath(uninstallString);
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? path : path.left(cut);
}

QString InstallFolder::uninstallerPath(const QString &uninstallString)
{
    QString path = uninstallString.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

QString InstallFolder::runningExecutable()
{
    return QStringLiteral("/proc/self/exe");
}

QString InstallFolder::resolved(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

QString InstallFolder::checkedUninstaller(const QString &uninstallString, const QString &ownExecutable,
                                          QString *reason)
{
    const auto refuse = [reason](const char *why) {
        if (reason)
            *reason = QString::fromLatin1(why);
        return QString();
    };
    const QString uninstaller = uninstallerPath(uninstallString);
    if (uninstaller.isEmpty())
        return refuse("no uninstall entry");
    if (!QDir::isAbsolutePath(uninstaller))
        return refuse("not an absolute path");
    // stat follows links: a link to this program names this program, and a
    // file of the same name elsewhere is another file.
    struct stat named {};
    struct stat own {};
    if (::stat(QFile::encodeName(uninstaller).constData(), &named) != 0 || !S_ISREG(named.st_mode))
        return refuse("names no file");
    if (::stat(QFile::encodeName(ownExecutable).constData(), &own) != 0 || named.st_dev != own.st_dev
        || named.st_ino != own.st_ino)
        return refuse("names another file than this uninstaller");
    // The installation is where the entry puts this program, never where it
    // was started from: a hard link of it in a user's folder is the same file
    // too, and that folder is no installation.
    const QString installed = resolved(uninstaller);
    if (installed.isEmpty())
        return refuse("the uninstaller the entry names is not found");
    if (isProtected(QFileInfo(installed).path()))
        return refuse("a root, home or system folder");
    return installed;
}

QString InstallFolder::checked(const QString &uninstallString, const QString &ownExecutable, QString *reason)
{
    const QString installed = checkedUninstaller(uninstallString, ownExecutable, reason);
    return installed.isEmpty() ? QString() : QFileInfo(installed).path();
}

bool InstallFolder::isProtected(const QString &canonicalFolder)
{
    const QString path = QDir::cleanPath(canonicalFolder);
    if (path.isEmpty() || QDir(path).isRoot())
        return true;
    // Top-level folders (/usr, /opt, /home, /tmp, ...).
    if (path.lastIndexOf(QLatin1Char('/')) == 0)
        return true;
    const QString parent = QFileInfo(path).path();
    for (const char *system : kSystemParents) {
        if (parent == QLatin1String(system))
            return true;
    }
    // The home folder and the folders that hold it.
    if (isSameOrBelow(canonical(QDir::homePath()), path))
        return true;
    return userFolders().contains(path);
}
