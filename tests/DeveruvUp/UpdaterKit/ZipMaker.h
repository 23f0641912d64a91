#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QString>

namespace UpdaterTest {

struct ZipEntry
{
    QString name;     // written GBK-encoded, as archives made on Chinese Windows
    QByteArray data;  // nothing for a folder entry ("name/"); the target of a link
    QFileDevice::Permissions permissions = {}; // none stored when empty
    bool stored = false; // no compression: the data lies in the archive as it is
    bool link = false;   // a symbolic link entry, as zip on Unix stores one
};

// The bytes of a zip archive holding the entries in order. Needs nothing but
// Qt Core and QuaZip, so that a fuzzer's build can make its seeds with it.
QByteArray makeZip(const QList<ZipEntry> &entries);

} // namespace UpdaterTest
