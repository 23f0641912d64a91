// Writes the seed archives of fuzz_JlCompress into the folder given as the
// only argument. QuaZip is not instrumented, so the fuzzer alone never gets
// past the archive's headers; these small archives take it to the entry
// checks and the writing of files: a plain one, one with GBK-encoded Chinese
// names, and one with a link entry.
#include "ZipMaker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using UpdaterTest::ZipEntry;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    if (!QDir().mkpath(folder))
        return 1;
    const QString chinese = QString::fromUtf8("直播助手");
    const QList<QPair<QString, QList<ZipEntry>>> seeds = {
        {QStringLiteral("plain.zip"),
         {{QStringLiteral("bin/"), {}},
          {QStringLiteral("bin/Deveruv"), "#!/bin/sh\n", QFileDevice::Permissions(0x7755)},
          {QStringLiteral("data/notes.txt"), "notes notes notes notes", {}, true},
          {QStringLiteral("bin/32bit/PLNCam.dll"), "filter"}}},
        {QStringLiteral("gbk-names.zip"),
         {{chinese + QLatin1Char('/'), {}}, {chinese + QLatin1Char('/') + chinese + QStringLiteral(".txt"), "文字"}}},
        {QStringLiteral("link-entry.zip"),
         {{QStringLiteral("bin/lib.so"), "../data/lib.so", {}, true, true},
          {QStringLiteral("data/lib.so"), "library"}}},
    };
    for (const auto &seed : seeds) {
        const QByteArray zip = UpdaterTest::makeZip(seed.second);
        QFile out(folder + QLatin1Char('/') + seed.first);
        if (zip.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(zip) != zip.size()) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(out.fileName()));
            return 1;
        }
    }
    return 0;
}
