#pragma once

#include <QString>
#include <QStringList>

// Where the installation lies, as the uninstall entry tells it, and whether
// it is safe to delete from there. UninstallString names the uninstaller's
// own executable, so its folder is the installation; a value that is bogus or
// points somewhere the user or the system keeps their own files must never
// lead to a deletion.
class InstallFolder
{
public:
    // The folder part of an UninstallString: the text before its last
    // separator ('\' counts as '/'), the whole text when it has none.
    static QString fromUninstallString(const QString &uninstallString);

    // The installation folder, canonical, when it may be uninstalled: an
    // absolute path, an existing folder that holds the file UninstallString
    // names, and neither a root, a home nor a system folder. Empty otherwise;
    // *reason (when given) then says why.
    static QString checked(const QString &uninstallString, QString *reason = nullptr);

    // The uninstaller's file as UninstallString names it, '\' read as '/'.
    static QString uninstallerPath(const QString &uninstallString);

    // Folders that are never an installation: the file-system root, the
    // system's own folders, the home folder and the folders above it, and
    // the user's standard folders.
    static bool isProtected(const QString &canonicalFolder);
};
