#pragma once

#include "LYToolLibGlobal.h"

#include <QString>
#include <QStringList>

namespace Rara {

// Static helpers for files and folders. Listings are by name, ignoring case;
// hidden and system entries are never listed, so never copied or deleted.
// Symbolic links are never followed out of a folder being copied or deleted.
class LYTOOLLIB_EXPORT LYFile
{
public:
    LYFile() = default;

    // Copies the folder src into dst, recursively, creating dst (one level)
    // when missing. Without overwrite, a file already present in dst fails the
    // copy at that point; entries copied before a failure stay.
    static bool CopyDirFiles(const QString &src, const QString &dst, bool overwrite);
    // Deletes the folder with everything in it; its parents are never removed.
    // True when the folder itself is gone (or never was a folder).
    static bool DeleteDirectory(const QString &path);
    // Makes the file writable, then deletes it.
    static bool DeleteFilePath(const QString &path);
    // Whether anything exists at path (a folder too).
    static bool FileIsExist(QString path);
    // Whether a folder exists at path; the empty path is the current folder.
    static bool FolderIsExist(QString path);
    // Replaces dst with a copy of src; failures are not reported. A missing
    // src, or dst naming the same file, leaves dst as it is.
    static void LYCopyFile(QString src, QString dst);
    // Creates the last folder of path (its parent must exist).
    static bool LYCreateDirectory(QString path);
    // Names of the files directly inside the folder, folders left out.
    static QStringList getFileListFromDir(QString path);
};

} // namespace Rara
