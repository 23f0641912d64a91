/*
 * Unpacks a zip archive into an existing folder in two passes. The first, checkEntries, maps each
 * entry name to a destination, refuses names and links that lead outside the target, and reads the
 * data through to check it; one bad entry stops the run before anything is written. The second
 * walks the archive again in the same order and gives each entry to extractFile with the
 * destination found before. A destination ending in "/" marks a folder throughout. An empty list
 * is the sign of failure.
 */
#include "quazip/JlCompress.h"

#include <quazip5/quazip.h>
#include <quazip5/quazipfile.h>
#include <quazip5/quazipfileinfo.h>
#include <quazip5/unzip.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>

namespace JlCompress {

namespace {

const int BlockSize = 4096;

// Files that other running programs may hold open on Windows: an entry that
// cannot replace one of them leaves the old file and counts as unpacked.
bool isLockedName(const QString &destination)
{
    // The name may stand anywhere after the first character, which suits the absolute paths passed
    // here.
    return destination.indexOf(QLatin1String("PLNCam.dll")) > 0
        || destination.indexOf(QLatin1String("vcruntime140.dll")) > 0;
}

bool isInside(const QString &canonicalPath, const QString &canonicalTarget)
{
    // The added slash keeps siblings out: "/opt/app2/x" starts with "/opt/app" but not with
    // "/opt/app/". A root folder already ends in one.
    const QString prefix = canonicalTarget.endsWith(QLatin1Char('/')) ? canonicalTarget
                                                                     : canonicalTarget + QLatin1Char('/');
    return canonicalPath == canonicalTarget || canonicalPath.startsWith(prefix);
}

// Whether making the folder path (or writing into it) stays in the target:
// the nearest part of it that exists, links resolved, lies inside.
bool staysInside(const QString &path, const QString &canonicalTarget)
{
    QString probe = QDir::cleanPath(path);
    for (;;) {
        // Climbs towards the root: for "/opt/app/new/sub" with neither folder made yet, it ends at
        // "/opt/app" and judges that. The root is its own parent, which ends the loop.
        const QFileInfo info(probe);
        if (info.exists())
            return isInside(info.canonicalFilePath(), canonicalTarget);
        if (info.isSymLink())
            return false; // a dangling link: where it leads is not ours to decide
        const QString up = info.absolutePath();
        if (up == probe)
            return false;
        probe = up;
    }
}

// Reads the current entry to its end, so that closing it checks its CRC.
bool entryIsSound(QuaZip *zip)
{
    QuaZipFile in(zip);
    if (!in.open(QIODevice::ReadOnly) || in.getZipError() != UNZ_OK)
        return false;
    char block[BlockSize];
    while (!in.atEnd()) {
        // No bytes before the end of the entry means broken data, not a normal end.
        if (in.read(block, BlockSize) <= 0 || in.getZipError() != UNZ_OK) {
            in.close();
            return false;
        }
    }
    in.close();
    // Asked after close, because the CRC result is known only then.
    return in.getZipError() == UNZ_OK;
}

// The destinations of every entry in archive order, or an empty list when
// one entry may not be written.
QStringList checkEntries(QuaZip *zip, const QString &canonicalTarget)
{
    QStringList destinations;
    bool more = zip->goToFirstFile();
    for (; more; more = zip->goToNextFile()) {
        const QString name = zip->getCurrentFileName();
        const QString destination = destinationOf(name, canonicalTarget);
        if (destination.isEmpty()) {
            qDebug() << "JlCompress: refused entry name" << name;
            return {};
        }
        const bool folder = destination.endsWith(QLatin1Char('/'));
        // A folder entry is probed itself, a file through its parent, since the rename in
        // extractFile replaces a link at the file's own place instead of following it.
        if (!staysInside(folder ? destination : QFileInfo(destination).absolutePath(), canonicalTarget)) {
            qDebug() << "JlCompress: entry leads out of the target through a link" << name;
            return {};
        }
        if (!entryIsSound(zip)) {
            qDebug() << "JlCompress: damaged entry" << name;
            return {};
        }
        destinations.append(destination);
    }
    // goToNextFile returns false at the end as well as on an error; the error code tells which it
    // was.
    if (zip->getZipError() != UNZ_OK)
        return {};
    return destinations;
}

// Mode of a new file: the archive's, else the replaced file's (made
// writable), else rw-r--r--.
QFileDevice::Permissions fileMode(QFileDevice::Permissions stored, const QString &destination)
{
    if (stored != 0)
        return stored;
    // A link is not consulted, as its permissions would be those of the file it points to.
    const QFileInfo existing(destination);
    if (existing.isFile() && !existing.isSymLink())
        return existing.permissions() | QFileDevice::WriteOwner;
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
}

bool lockedNameKept(const QString &destination)
{
    if (!isLockedName(destination))
        return false;
    qDebug().noquote() << QLatin1Char('"') + destination + QLatin1Char('"') << " no return false";
    return true;
}

} // namespace

QString destinationOf(const QString &entryName, const QString &canonicalTarget)
{
    // Refuses absolute names, backslashes, NUL characters and drive prefixes such as "C:x", so "/"
    // is the one separator left to handle.
    if (entryName.isEmpty() || entryName.startsWith(QLatin1Char('/')) || entryName.contains(QLatin1Char('\\'))
        || entryName.contains(QChar(0)) || (entryName.size() >= 2 && entryName.at(1) == QLatin1Char(':')))
        return QString();
    // Compared by whole parts: "a/../b" is refused although it would resolve inside the target,
    // while "a..b" is allowed.
    if (entryName.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QString();
    const bool folder = entryName.endsWith(QLatin1Char('/'));
    const QString base = canonicalTarget.endsWith(QLatin1Char('/')) ? canonicalTarget
                                                                   : canonicalTarget + QLatin1Char('/');
    const QString path = QDir::cleanPath(base + entryName);
    if (!isInside(path, canonicalTarget))
        return QString();
    if (path == QDir::cleanPath(canonicalTarget))
        return QString(); // "." or "./": the target itself is no entry's to write
    // cleanPath has dropped the trailing slash, so it is put back as the folder mark.
    return folder ? path + QLatin1Char('/') : path;
}

bool extractFile(QuaZip *archive, const QString &entryName, const QString &destination)
{
    qDebug() << "~~~~~~~~~~~" << entryName << destination;
    if (!archive || archive->getMode() != QuaZip::mdUnzip)
        return false;
    // An empty name means the entry the archive now stands on; extractArchive uses this so that
    // position, not name, picks the entry.
    if (!entryName.isEmpty() && !archive->setCurrentFile(entryName))
        return false;

    QuaZipFile in(archive);
    if (!in.open(QIODevice::ReadOnly) || in.getZipError() != UNZ_OK)
        return false;

    const bool folder = destination.endsWith(QLatin1Char('/'));
    const QString folderPath = folder ? destination : QFileInfo(destination).absolutePath();
    // Made for files too, as an archive need not list a folder before its contents.
    if (!QDir().mkpath(folderPath))
        return false;

    QuaZipFileInfo64 info;
    if (!archive->getCurrentFileInfo(&info))
        return false;
    const QFileDevice::Permissions stored = info.getPermissions();

    if (folder) {
        if (!QFileInfo(destination).isDir())
            return false;
        if (stored != 0)
            QFile::setPermissions(destination, stored);
        return true;
    }

    // Written beside the destination and renamed over it.
    QTemporaryFile out(folderPath + QLatin1String("/.jl-XXXXXX"));
    if (!out.open())
        return lockedNameKept(destination);

    char block[BlockSize];
    while (!in.atEnd()) {
        const qint64 n = in.read(block, BlockSize);
        if (n <= 0 || in.getZipError() != UNZ_OK || out.write(block, n) != n)
            return false; // the temporary file goes with out
    }
    in.close();
    // The CRC result and the last buffered bytes are both settled before the old file is touched.
    if (in.getZipError() != UNZ_OK || !out.flush())
        return false;

    // Set before the rename, so the destination does not appear with the temporary file's private
    // mode.
    out.setPermissions(fileMode(stored, destination));
    out.close();
    // std::rename is used because QFile::rename refuses to replace an existing file.
    if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(destination).constData()) != 0) {
        qDebug() << "JlCompress: could not replace" << destination << qt_error_string(errno);
        return lockedNameKept(destination);
    }
    // The temporary name is gone after the rename, so out has nothing left to remove.
    out.setAutoRemove(false);
    return true;
}

QStringList extractArchive(QIODevice *archive, const QString &targetFolder)
{
    // Resolved once, because staysInside compares it with resolved paths; a missing folder gives
    // an empty text.
    const QString target = QFileInfo(targetFolder).canonicalFilePath();
    if (target.isEmpty() || !QFileInfo(target).isDir())
        return {};
    QuaZip zip(archive);
    // Set before any name is read, so that names stored in GBK decode correctly in both passes.
    zip.setFileNameCodec("GBK");
    if (!zip.open(QuaZip::mdUnzip))
        return {};

    const QStringList destinations = checkEntries(&zip, target);
    if (destinations.isEmpty()) {
        zip.close();
        return {};
    }
    int index = 0;
    bool more = zip.goToFirstFile();
    for (; more; more = zip.goToNextFile(), ++index) {
        // index pairs this pass with the first one; more entries than were checked means failure,
        // not an unchecked write.
        if (index >= destinations.size() || !extractFile(&zip, QString(), destinations.at(index))) {
            zip.close();
            return {};
        }
    }
    // The walk must have ended without an error and covered as many entries as the first pass.
    const bool read = zip.getZipError() == UNZ_OK && index == destinations.size();
    zip.close();
    if (!read || zip.getZipError() != UNZ_OK)
        return {};
    return destinations;
}

QStringList extractArchive(const QString &archivePath, const QString &targetFolder)
{
    QFile file(archivePath);
    return extractArchive(&file, targetFolder); // QuaZip opens it
}

} // namespace JlCompress
