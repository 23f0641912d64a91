#pragma once

#include "InstallFolder.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The uninstall itself, run on a thread of its own. It removes, in turn, the
// user's data folder, the advertising plug-in's files that plugin.ini points
// at, the installation's own folders and files, the shortcuts, the uninstall
// entry's values and finally this uninstaller and the installation folder
// once nothing else is left in it. Nothing outside these lists is touched,
// and nothing at all unless the uninstall entry names this very program.
class DeleteDirectoryThread : public QObject
{
    Q_OBJECT
public:
    // ownExecutable: the running program's file, which the uninstall entry
    // must name. The run removes last the installed file the entry names,
    // not the one the program was started from when that lies elsewhere.
    explicit DeleteDirectoryThread(QObject *parent = nullptr,
                                   const QString &ownExecutable = InstallFolder::runningExecutable());

    // What the installation consists of, relative to its folder.
    static QStringList folderList();
    static QStringList fileList();
    // Shortcut entries the installer makes.
    static QString desktopShortcut();
    static QString startMenuFolder();
    static QStringList startMenuShortcuts();
    // The advertising plug-in's files, looked for in each plugin.ini folder.
    static QStringList pluginFiles();

    // UninstallString as read when the worker was made.
    QString uninstallString() const { return m_uninstallString; }

public slots:
    // One whole run: progress targets 80, 90, 100 and the outcome.
    void doTheDeleteAction();

signals:
    void flushProcess(int value);
    void delStatusSignal(bool ok);

private:
    void uninstallDirectShowVCam();
    void deletePluginDlls();
    bool deleteAppFiles();
    void deleteRegistry();
    void removeSelf();
    static QString readUninstallString();
    static void deleteFile(const QString &path);

    QString m_uninstallString;
    QString m_ownExecutable;
    // The installed uninstaller the entry names, canonical, as checked when
    // the run began; empty when the run was refused.
    QString m_installedUninstaller;
    // The checked installation folder of the current run; empty when the
    // uninstall entry does not name a folder that may be uninstalled.
    QString m_currentAppPath;
};
