/*
 * Builds a zip archive in memory from a list of entries and returns its bytes, or an empty array
 * when the archive or an entry cannot be opened.
 */
#include "ZipMaker.h"

#include <quazip5/quazip.h>
#include <quazip5/quazipfile.h>
#include <quazip5/quazipnewinfo.h>

#include <QBuffer>

namespace UpdaterTest {

namespace {

// Unix file type and mode in the high half of the external attributes.
const quint32 LinkMode = 0120777;

} // namespace

QByteArray makeZip(const QList<ZipEntry> &entries)
{
    QBuffer buffer;
    {
        QuaZip zip(&buffer);
        zip.setFileNameCodec("GBK");
        if (!zip.open(QuaZip::mdCreate))
            return QByteArray();
        for (const ZipEntry &e : entries) {
            QuaZipNewInfo info(e.name);
            if (e.permissions != 0)
                info.setPermissions(e.permissions);
            // Replaces whatever setPermissions() stored: 0120777 is 0xA1FF, so the attributes
            // become 0xA1FF0000.
            if (e.link)
                info.externalAttr = LinkMode << 16;
            QuaZipFile file(&zip);
            if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, e.stored ? 0 : Z_DEFLATED))
                return QByteArray();
            file.write(e.data);
            file.close();
        }
        // Closing writes the central directory, without which the buffer is no readable archive.
        zip.close();
    }
    return buffer.data();
}

} // namespace UpdaterTest
