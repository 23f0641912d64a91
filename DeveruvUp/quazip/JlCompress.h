#pragma once

#include <QString>
#include <QStringList>

class QIODevice;
class QuaZip;

// Unpacks update archives over an installation. Entry names are decoded as
// GBK, as the archives are made on Chinese Windows systems.
//
// Nothing is written unless every entry's name leads inside the target
// folder (no absolute name, no "..", no link in the target pointing out of
// it) and every entry's data matches its checksum. Each file is then written
// beside its destination and renamed over it: a running program's file is
// replaced, never truncated under it, and a link at the destination is
// replaced, not followed.
namespace JlCompress {

// Unpacks every entry into targetFolder. The destination paths in archive
// order; an empty list when anything failed, and for an archive without
// entries. A failure after the checks (a full disk, say) leaves the entries
// written before it in place.
QStringList extractArchive(const QString &archivePath, const QString &targetFolder);
QStringList extractArchive(QIODevice *archive, const QString &targetFolder);

// Unpacks one entry of an archive open for unzipping (the current entry when
// entryName is empty) to destination; a destination ending in "/" makes a
// folder. Performs none of the name checks of extractArchive.
bool extractFile(QuaZip *archive, const QString &entryName, const QString &destination);

// Where entryName lands under the target folder (given canonical, without a
// trailing "/"); empty when the name is absolute, climbs out with "..", or
// holds a backslash, a drive letter or a NUL.
QString destinationOf(const QString &entryName, const QString &canonicalTarget);

} // namespace JlCompress
