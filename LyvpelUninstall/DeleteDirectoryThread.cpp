#include "DeleteDirectoryThread.h"

#include "InstallFolder.h"
#include "LYFile.h"
#include "platform/LYAppDataFolder.h"
#include "platform/LYRegistryStore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using Rara::LYFile;

namespace {

QString joined(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

Rara::LYRegistryStore uninstallEntry()
{
    return Rara::LYRegistryStore(Rara::LYRegistryStore::uninstallKey());
}

bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// What became of an entry the run went for: "removed", "absent" (there was
// nothing to remove) or "kept" (still there afterwards).
const char *outcome(bool existed, const QString &path)
{
    if (!existed)
        return "absent";
    return present(path) ? "kept" : "removed";
}

void logOutcome(const char *what, const QString &path, bool existed)
{
    qDebug().noquote() << what << QLatin1Char('"') + path + QLatin1Char('"') << outcome(existed, path);
}

void removeFolder(const char *what, const QString &path)
{
    const bool existed = present(path);
    if (existed)
        LYFile::DeleteDirectory(path);
    logOutcome(what, path, existed);
}

} // namespace

DeleteDirectoryThread::DeleteDirectoryThread(QObject *parent, const QString &ownExecutable)
    : QObject(parent)
    , m_uninstallString(readUninstallString())
    , m_ownExecutable(ownExecutable)
{
}

QStringList DeleteDirectoryThread::folderList()
{
    return {QStringLiteral("bin"), QStringLiteral("data"), QStringLiteral("vantrel-plugins"),
            QStringLiteral("fonts"), QStringLiteral("VirtualCamera"), QStringLiteral("scene")};
}

QStringList DeleteDirectoryThread::fileList()
{
    return {QStringLiteral("DeveruvUpdate"), QStringLiteral("DeveruvUninstall"),
            QStringLiteral("vc_redist.x86.exe")};
}

QString DeleteDirectoryThread::desktopShortcut()
{
    return joined(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
                  QStringLiteral("Deveruv.desktop"));
}

QString DeleteDirectoryThread::startMenuFolder()
{
    return joined(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation),
                  QStringLiteral("Lyvpel"));
}

QStringList DeleteDirectoryThread::startMenuShortcuts()
{
    return {QStringLiteral("Deveruv.desktop"), QStringLiteral("Deveruv卸载程序.desktop")};
}

QStringList DeleteDirectoryThread::pluginFiles()
{
    return {QStringLiteral("ad_init.png"), QStringLiteral("Narvexad.dll")};
}

QString DeleteDirectoryThread::readUninstallString()
{
    return uninstallEntry().value(QStringLiteral("UninstallString"));
}

void DeleteDirectoryThread::doTheDeleteAction()
{
    // The entry is checked before anything at all goes, the user's data
    // included: a bogus entry must not cost the user their files.
    QString reason;
    m_installedUninstaller = InstallFolder::checkedUninstaller(m_uninstallString, m_ownExecutable, &reason);
    m_currentAppPath = m_installedUninstaller.isEmpty() ? QString() : QFileInfo(m_installedUninstaller).path();
    if (m_currentAppPath.isEmpty()) {
        qDebug() << "uninstall refused:" << reason << "- UninstallString" << m_uninstallString;
        emit flushProcess(0);
        emit delStatusSignal(false);
        return;
    }
    qDebug() << "uninstalling" << m_currentAppPath;

    uninstallDirectShowVCam();
    deletePluginDlls();
    emit flushProcess(80);
    if (!deleteAppFiles()) {
        emit flushProcess(0);
        emit delStatusSignal(false);
        return;
    }
    emit flushProcess(90);
    deleteRegistry();
    // What the other platform left to a batch file after the run is done here,
    // before the outcome, so that a finished run has nothing left to do.
    removeSelf();
    emit flushProcess(100);
    emit delStatusSignal(true);
}

void DeleteDirectoryThread::uninstallDirectShowVCam()
{
    // The virtual camera is a system filter registration only on the other
    // platform; here there is nothing to unregister.
    qDebug() << "virtual camera: no filter registration on this system, nothing to undo";
}

void DeleteDirectoryThread::deletePluginDlls()
{
    const QString userData = Rara::LYAppDataFolder::file(QStringLiteral("Deveruv"));
    removeFolder("user data", userData);

    QFile list(joined(m_currentAppPath, QStringLiteral("plugin.ini")));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!list.atEnd()) {
        const QString folder = QString::fromLocal8Bit(list.readLine()).trimmed();
        // An empty or relative line would name files at the root or in
        // whatever folder the uninstaller happens to run in.
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
            continue;
        for (const QString &name : pluginFiles()) {
            const QString path = joined(folder, name);
            if (present(path)) {
                LYFile::DeleteFilePath(path);
                logOutcome("plug-in file", path, true);
            }
        }
    }
}

bool DeleteDirectoryThread::deleteAppFiles()
{
    if (m_currentAppPath.isEmpty())
        return false;
    for (const QString &name : folderList())
        removeFolder("folder", joined(m_currentAppPath, name));
    for (const QString &name : fileList())
        deleteFile(joined(m_currentAppPath, name));

    deleteFile(desktopShortcut());
    const QString menu = startMenuFolder();
    for (const QString &name : startMenuShortcuts())
        deleteFile(joined(menu, name));
    removeFolder("menu folder", menu);
    return true;
}

void DeleteDirectoryThread::deleteRegistry()
{
    qDebug() << "uninstall entry" << (uninstallEntry().clear() ? "cleared" : "kept");
}

void DeleteDirectoryThread::removeSelf()
{
    // The running executable may go: the system keeps its pages while it runs.
    // It is the installation's file the entry names, whatever its name; a
    // second name of it elsewhere, such as the one started, is the user's.
    deleteFile(m_installedUninstaller);
    // rmdir refuses a folder that still holds anything, which then stays.
    QDir().rmdir(m_currentAppPath);
    logOutcome("installation folder", m_currentAppPath, true);
}

void DeleteDirectoryThread::deleteFile(const QString &path)
{
    const bool existed = present(path);
    if (existed)
        LYFile::DeleteFilePath(path);
    logOutcome("file", path, existed);
}
