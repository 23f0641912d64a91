#pragma once

#include <QString>
#include <QStringList>

// Where the installation lies, and whether the uninstall entry may lead to a
// deletion. UninstallString names the uninstaller's own executable: only a
// value that names this very program (the same file as the one running) is
// believed, and the installation is then the folder of the file it names,
// links resolved. The place the program was started from never decides: a
// second name of it in a user's folder does not make that an installation.
// Any other value, whatever it names, must never lead to a deletion; a folder
// where the user or the system keeps their own files is refused as well.
class InstallFolder
{
public:
    // The folder part of an UninstallString: the text before its last
    // separator ('\' counts as '/'), the whole text when it has none.
    static QString fromUninstallString(const QString &uninstallString);

    // The installed uninstaller, canonical, when its installation may be
    // uninstalled: UninstallString is an absolute path to the same file
    // (device and inode, links resolved) as ownExecutable, and the folder
    // that holds the file it names is neither a root, a home nor a system
    // folder. Empty otherwise; *reason (when given) then says why.
    static QString checkedUninstaller(const QString &uninstallString, const QString &ownExecutable,
                                      QString *reason = nullptr);
    // The installation folder, canonical: the folder of checkedUninstaller(),
    // empty when that is.
    static QString checked(const QString &uninstallString, const QString &ownExecutable,
                           QString *reason = nullptr);

    // The running program's file as the system knows it.
    static QString runningExecutable();
    // Where a file lies, links resolved; empty when it does not exist.
    static QString resolved(const QString &path);

    // The uninstaller's file as UninstallString names it, '\' read as '/'.
    static QString uninstallerPath(const QString &uninstallString);

    // Folders that are never an installation: the file-system root, the
    // system's own folders, the home folder and the folders above it, and
    // the user's standard folders.
    static bool isProtected(const QString &canonicalFolder);
};
