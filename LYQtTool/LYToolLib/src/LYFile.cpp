#include "LYFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Rara {

namespace {

// Default listing: by name ignoring case, folders and files mixed, no hidden
// or system entries (a broken link counts as a system entry here).
QFileInfoList listEntries(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                      QDir::Name | QDir::IgnoreCase);
}

// Clears the read-only state. Deleting needs no rights on the file itself
// here, so the other permission bits are kept: a file whose delete then fails
// stays readable.
void makeWritable(const QFileInfo &info)
{
    if (info.isSymLink())
        return; // would change the target's permissions, not the link's
    QFile::setPermissions(info.filePath(), info.permissions() | QFileDevice::WriteOwner);
}

bool removeFile(const QFileInfo &info)
{
    makeWritable(info);
    return QFile::remove(info.filePath());
}

bool isInside(const QString &canonicalPath, const QString &canonicalRoot)
{
    return !canonicalPath.isEmpty()
        && (canonicalPath == canonicalRoot
            || canonicalPath.startsWith(canonicalRoot.endsWith(QLatin1Char('/'))
                                            ? canonicalRoot
                                            : canonicalRoot + QLatin1Char('/')));
}

bool copyTree(const QString &src, const QString &dst, bool overwrite, const QString &root)
{
    QDir target(dst);
    if (!target.exists() && !QDir().mkdir(QFileInfo(dst).absoluteFilePath()))
        return false;

    for (const QFileInfo &entry : listEntries(src)) {
        const QString to = target.filePath(entry.fileName());
        if (entry.isSymLink()) {
            // A link is copied as the file it names only when that file lies in
            // the folder being copied; a folder link could lead back up the tree.
            if (entry.isDir() || !entry.isFile() || !isInside(entry.canonicalFilePath(), root))
                continue;
        } else if (entry.isDir()) {
            if (!copyTree(entry.filePath(), to, overwrite, root))
                return false;
            continue;
        }
        if (overwrite) {
            const QFileInfo existing(to);
            if (existing.exists() || existing.isSymLink())
                QFile::remove(to);
        }
        if (!QFile::copy(entry.filePath(), to))
            return false;
    }
    return true;
}

} // namespace

bool LYFile::CopyDirFiles(const QString &src, const QString &dst, bool overwrite)
{
    // Copying a folder into itself or below itself would never end, and with
    // overwrite it would delete each file before copying it onto itself.
    const QString root = QFileInfo(src).canonicalFilePath();
    if (!root.isEmpty()) {
        // Where dst really lies: its nearest existing folder (dst itself when
        // it exists), with links resolved.
        QString probe = QFileInfo(dst).absoluteFilePath();
        while (!QFileInfo::exists(probe)) {
            const QString up = QFileInfo(probe).absolutePath();
            if (up == probe)
                break;
            probe = up;
        }
        if (isInside(QFileInfo(probe).canonicalFilePath(), root))
            return false;
    }
    return copyTree(src, dst, overwrite, root);
}

bool LYFile::DeleteDirectory(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo self(path);
    if (self.isSymLink()) {
        // Only the link goes; what it points at is not ours to delete.
        return self.isDir() ? QFile::remove(path) : true;
    }
    if (!self.isDir())
        return true;

    for (const QFileInfo &entry : listEntries(path)) {
        if (entry.isSymLink())
            QFile::remove(entry.filePath());
        else if (entry.isDir())
            DeleteDirectory(entry.filePath());
        else
            removeFile(entry);
    }
    // rmdir never touches the parent, even when this was its only entry.
    return QDir().rmdir(self.absoluteFilePath());
}

bool LYFile::DeleteFilePath(const QString &path)
{
    return removeFile(QFileInfo(path));
}

bool LYFile::FileIsExist(QString path)
{
    return QFileInfo::exists(path);
}

bool LYFile::FolderIsExist(QString path)
{
    return QDir(path).exists();
}

void LYFile::LYCopyFile(QString src, QString dst)
{
    const QFileInfo from(src);
    const QFileInfo to(dst);
    // Without a source the old file would be deleted for nothing, and
    // replacing a file by itself would delete it before the copy.
    if (!from.isFile())
        return;
    if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return;
    if (to.exists() || to.isSymLink())
        removeFile(to);
    QFile::copy(src, dst);
}

bool LYFile::LYCreateDirectory(QString path)
{
    if (QDir(path).exists())
        return true;
    return QDir().mkdir(path);
}

QStringList LYFile::getFileListFromDir(QString path)
{
    if (path.isEmpty())
        return {};
    return QDir(path).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}

} // namespace Rara
