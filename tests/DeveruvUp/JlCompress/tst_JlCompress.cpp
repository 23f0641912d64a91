/*
 * Checks the archive extraction from the outside: makeZip() builds the entries into an archive,
 * the extraction unpacks it into a target folder, and the returned list and the files on disk are
 * compared with what should be there. init() gives each test and data row its own root with an
 * empty target. unpack() puts the archive beside that target, so it does not show up in tree() of
 * the target. An empty result stands for a refused archive, and the refusal tests then also look
 * for files left behind. destinationOf() is checked on its own, without an archive.
 */
#include "quazip/JlCompress.h"

#include "LYTestMain.h"
#include "UpdaterKit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace UpdaterTest;

// Lets addColumn() and QFETCH carry a list of entries as a data column.
Q_DECLARE_METATYPE(QList<UpdaterTest::ZipEntry>)

namespace {

// Every entry under folder, links and hidden files included, as relative
// paths, sorted.
QStringList tree(const QString &folder)
{
    QStringList out;
    QDir dir(folder);
    // System also lets dangling links through, which would otherwise go unlisted.
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo &e : dir.entryInfoList(filters, QDir::Name)) {
        out << e.fileName();
        // A link to a folder counts as isDir() too; following it would list files outside the
        // folder, or never end on a loop of links.
        if (e.isDir() && !e.isSymLink())
            for (const QString &sub : tree(e.filePath()))
                out << e.fileName() + '/' + sub;
    }
    // Sorting each level is not enough: "bin", "bin/x", "bin-x" comes out of the loop in that
    // order, but as whole strings "bin-x" sorts before "bin/x".
    out.sort();
    return out;
}

const QString Chinese = QString::fromUtf8("直播助手");

} // namespace

class tst_JlCompress : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void unpacksChineseNamesAndFolders();
    void replacesByRename();
    void modes_data();
    void modes();
    void refusedBeforeAnythingIsWritten_data();
    void refusedBeforeAnythingIsWritten();
    void linkInTargetLeadingOut_data();
    void linkInTargetLeadingOut();
    void linkAtDestinationIsReplaced();
    void lockedNames_data();
    void lockedNames();
    void destinationOf_data();
    void destinationOf();
    void fuzzSeedsUnpack();

private:
    QString unpack(const QList<ZipEntry> &entries, QStringList *result);

    // One folder for the whole run, deleted with the test object; init() makes the per-test roots
    // inside it.
    QTemporaryDir m_tmp;
    QString m_root;   // per test function
    QString m_target; // m_root/target
};

// Qt Test calls this before each test function and again before each data row, so no row sees the
// files of another.
void tst_JlCompress::init()
{
    m_root = m_tmp.path() + '/' + QString::fromLatin1(QTest::currentTestFunction());
    // The row's tag is hashed because tags are free text with spaces and quotes, as in "archive's
    // mode"; the number is always usable in a folder name.
    if (QTest::currentDataTag())
        m_root += '-' + QString::number(qHash(QString::fromUtf8(QTest::currentDataTag())));
    QDir(m_root).removeRecursively();
    m_target = m_root + "/target";
    QVERIFY(QDir().mkpath(m_target));
}

void tst_JlCompress::fuzzSeedsUnpack()
{
    // The fuzzer's seeds are whole archives that reach the writing of files;
    // a seed the extraction refused would leave the fuzzer at the headers.
    const QStringList seeds = QDir(QStringLiteral(LY_JLCOMPRESS_SEEDS)).entryList({"*.zip"}, QDir::Files, QDir::Name);
    // The exact list is compared so that an empty or missing seed folder fails here, instead of
    // passing because the loop below has nothing to do.
    QCOMPARE(seeds, QStringList({"gbk-names.zip", "link-entry.zip", "plain.zip"}));
    for (const QString &seed : seeds) {
        // Each seed gets its own folder, as the plain and the link seed both write into bin and
        // data.
        const QString target = m_target + '/' + seed;
        QVERIFY(QDir().mkpath(target));
        const QStringList written = JlCompress::extractArchive(QStringLiteral(LY_JLCOMPRESS_SEEDS "/") + seed, target);
        // The smallest seeds hold two entries, so fewer than two results means that an entry was
        // dropped.
        QVERIFY2(written.size() >= 2, qPrintable(seed));
    }
    // Reading the file by its Chinese path shows that the GBK names were decoded, not only that
    // something was written.
    QCOMPARE(readFile(m_target + "/gbk-names.zip/" + Chinese + '/' + Chinese + ".txt"), QByteArray("文字"));
}

// Zips the entries, extracts them into m_target and stores the extraction's list in result, which
// must not be null. The target may be filled beforehand: tests that need old files, links or
// folders there create them before this call.
QString tst_JlCompress::unpack(const QList<ZipEntry> &entries, QStringList *result)
{
    const QString archive = m_root + "/package.zip";
    writeFile(archive, makeZip(entries));
    *result = JlCompress::extractArchive(archive, m_target);
    return archive;
}

void tst_JlCompress::unpacksChineseNamesAndFolders()
{
    QVERIFY(QDir().mkpath(m_target + "/bin")); // a folder entry for an existing folder
    QStringList result;
    unpack({{"bin/", {}},
            {"bin/" + Chinese + ".txt", "notes"},
            {Chinese + "/", {}},
            {Chinese + "/data.bin", QByteArray(20000, 'z')}},
           &result);
    // The result has full paths in archive order, folder entries included with their trailing
    // slash, even for bin, which was already there. tree() lists the same folders without the
    // slash.
    QCOMPARE(result, QStringList({m_target + "/bin/", m_target + "/bin/" + Chinese + ".txt", m_target + '/' + Chinese + '/',
                                  m_target + '/' + Chinese + "/data.bin"}));
    QCOMPARE(readFile(m_target + "/bin/" + Chinese + ".txt"), QByteArray("notes"));
    QCOMPARE(readFile(m_target + '/' + Chinese + "/data.bin"), QByteArray(20000, 'z'));
    // Nothing but the entries: no temporary file stays behind.
    QCOMPARE(tree(m_target), QStringList({"bin", "bin/" + Chinese + ".txt", Chinese, Chinese + "/data.bin"}));
}

void tst_JlCompress::replacesByRename()
{
    // A program holding the old file keeps reading the old file; the path
    // shows the new one. A read-only file is replaced too.
    const QString path = m_target + "/bin/Deveruv";
    writeFile(path, "old program");
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // Opened before the extraction, so this handle stays tied to the old file whatever the path
    // names later.
    QFile held(path);
    QVERIFY(held.open(QIODevice::ReadOnly));

    QStringList result;
    unpack({{"bin/Deveruv", "new program"}}, &result);
    QCOMPARE(result, QStringList({path}));
    // Had the extraction emptied and rewritten the file in place, this handle would now read the
    // new text.
    QCOMPARE(held.readAll(), QByteArray("old program"));
    QCOMPARE(readFile(path), QByteArray("new program"));
    // A replaced file otherwise keeps its old mode, as the modes() rows show; here 0440 has to
    // come back with the owner's write bit added.
    QVERIFY(QFileInfo(path).permissions() & QFileDevice::WriteOwner); // the read-only mark is gone
}

// Modes are Unix octal numbers, and 0 in the stored column means that the archive gives none. The
// 0754 expected in the last row is the mode that modes() puts on the old file.
void tst_JlCompress::modes_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("archive's mode") << false << 0755 << 0755;
    QTest::newRow("archive's mode over a file") << true << 0700 << 0700;
    QTest::newRow("none stored, new file") << false << 0 << 0644;
    QTest::newRow("none stored, replaced file keeps its mode") << true << 0 << 0754;
}

void tst_JlCompress::modes()
{
    QFETCH(bool, existing);
    QFETCH(int, stored);
    QFETCH(int, expected);
    // Qt's permission flags have other values than Unix mode bits, so each bit is looked up,
    // lowest first. For 0754 the bits 8, 7, 6, 5, 3 and 2 are set: read, write and execute for the
    // owner, read and execute for the group, read for others.
    const auto toQt = [](int mode) {
        QFileDevice::Permissions p;
        const QFileDevice::Permission bits[] = {QFileDevice::ExeOther, QFileDevice::WriteOther, QFileDevice::ReadOther,
                                                QFileDevice::ExeGroup, QFileDevice::WriteGroup, QFileDevice::ReadGroup,
                                                QFileDevice::ExeOwner, QFileDevice::WriteOwner, QFileDevice::ReadOwner};
        for (int i = 0; i < 9; ++i)
            if (mode & (1 << i))
                p |= bits[i];
        return p;
    };
    const QString path = m_target + "/bin/tool";
    if (existing) {
        writeFile(path, "old");
        QVERIFY(QFile::setPermissions(path, toQt(0754)));
    }
    QStringList result;
    unpack({{"bin/tool", "new", toQt(stored)}}, &result);
    QCOMPARE(result.size(), 1);
    // permissions() also reports the User flags, which describe whoever runs the test and which
    // toQt() never sets; the mask removes them before the comparison.
    QCOMPARE(int(QFileInfo(path).permissions() & toQt(0777)), int(toQt(expected)));
}

void tst_JlCompress::refusedBeforeAnythingIsWritten_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    // Comes first in the rows that use it: an extraction that checked entries only as it reached
    // them would already have written good.txt.
    const ZipEntry good{"good.txt", "good"};
    const ZipEntry folder{"sub/", {}};
    QTest::newRow("parent step") << QList<ZipEntry>{good, folder, {"../evil.txt", "evil"}};
    // The first ".." only cancels "sub"; the second one leaves the target, so the file would land
    // in m_root.
    QTest::newRow("parent step inside") << QList<ZipEntry>{good, {"sub/../../evil.txt", "evil"}};
    QTest::newRow("absolute") << QList<ZipEntry>{good, {m_tmp.path() + "/evil.txt", "evil"}};
    // On Linux a backslash and a colon are ordinary characters in a file name, yet this row and
    // the next expect a refusal on every platform.
    QTest::newRow("backslashes") << QList<ZipEntry>{good, {"..\\evil.txt", "evil"}};
    QTest::newRow("drive letter") << QList<ZipEntry>{good, {"C:/evil.txt", "evil"}};
    QTest::newRow("the target itself") << QList<ZipEntry>{good, {".", "evil"}};
    QTest::newRow("parent folder entry") << QList<ZipEntry>{good, {"../", {}}};
    // A byte of the stored data changed after the archive was made: the
    // entry's checksum no longer matches.
    QTest::newRow("damaged last entry") << QList<ZipEntry>{good, {"damaged.bin", "DAMAGE-ME-" + QByteArray(100, 'd'), {}, true}};
    // An archive without entries gives the same empty list as a refused one; callers cannot tell
    // them apart.
    QTest::newRow("no entries") << QList<ZipEntry>{};
}

void tst_JlCompress::refusedBeforeAnythingIsWritten()
{
    QFETCH(QList<ZipEntry>, entries);
    const QString archive = m_root + "/package.zip";
    QByteArray bytes = makeZip(entries);
    QVERIFY(!bytes.isEmpty());
    // The marker is in upper case, so it matches the entry's data and not its name, damaged.bin.
    // Rows without the marker get -1 and are written unchanged. One letter is swapped for another,
    // so all sizes and offsets in the archive still fit.
    const int damage = bytes.indexOf("DAMAGE-ME-");
    if (damage >= 0)
        bytes[damage] = 'X';
    writeFile(archive, bytes);

    QCOMPARE(JlCompress::extractArchive(archive, m_target), QStringList());
    QCOMPARE(tree(m_target), QStringList());
    QCOMPARE(tree(m_root), QStringList({"package.zip", "target"})); // nothing beside the target either
    // The absolute row aims above m_root, where the tree() checks do not look.
    QVERIFY(!QFile::exists(m_tmp.path() + "/evil.txt"));
}

// Each entry is unpacked after a harmless first.txt into a target that already holds three links:
// out, dangling and in.
void tst_JlCompress::linkInTargetLeadingOut_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("file through a folder link out") << "out/evil.txt" << false;
    QTest::newRow("folder through a folder link out") << "out/sub/" << false;
    QTest::newRow("the link as a folder entry") << "out/" << false;
    QTest::newRow("through a dangling link") << "dangling/evil.txt" << false;
    QTest::newRow("through a link that stays inside") << "in/ok.txt" << true;
}

void tst_JlCompress::linkInTargetLeadingOut()
{
    QFETCH(QString, entry);
    QFETCH(bool, allowed);
    const QString outside = m_root + "/outside";
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(m_target + "/real"));
    QVERIFY(QFile::link(outside, m_target + "/out"));
    // This link's destination does not exist, so a check that only resolves existing paths could
    // miss that it leads out.
    QVERIFY(QFile::link(m_root + "/nowhere", m_target + "/dangling"));
    QVERIFY(QFile::link(m_target + "/real", m_target + "/in"));

    QStringList result;
    // A name ending in a slash is a folder entry and gets no data.
    unpack({{"first.txt", "first"}, {entry, entry.endsWith('/') ? QByteArray() : QByteArray("data")}}, &result);
    QCOMPARE(!result.isEmpty(), allowed);
    // first.txt precedes the tested entry, so its absence shows that the links were checked before
    // anything was written.
    QCOMPARE(QFile::exists(m_target + "/first.txt"), allowed);
    QCOMPARE(tree(outside), QStringList());
    QVERIFY(!QFileInfo::exists(m_root + "/nowhere"));
    if (allowed)
        QCOMPARE(readFile(m_target + "/real/ok.txt"), QByteArray("data"));
}

void tst_JlCompress::linkAtDestinationIsReplaced()
{
    // A link where a file lands is replaced by the file; what it pointed at
    // stays as it was.
    const QString secret = m_root + "/secret.txt";
    writeFile(secret, "secret");
    QVERIFY(QFile::link(secret, m_target + "/config.ini"));
    QStringList result;
    unpack({{"config.ini", "new"}}, &result);
    QCOMPARE(result.size(), 1);
    // Needed beside the content check, because readFile() follows a link and would also find "new"
    // if the text had been written through it.
    QVERIFY(!QFileInfo(m_target + "/config.ini").isSymLink());
    QCOMPARE(readFile(m_target + "/config.ini"), QByteArray("new"));
    QCOMPARE(readFile(secret), QByteArray("secret"));
}

// The kept column tells whether the extraction carries on past a file it cannot replace. The names
// are compared with case, so plncam.dll fails where PLNCam.dll is let pass.
void tst_JlCompress::lockedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("kept");
    QTest::newRow("camera filter") << "bin/32bit/PLNCam.dll" << true;
    QTest::newRow("runtime") << "bin/vcruntime140.dll" << true;
    QTest::newRow("other case is not covered") << "bin/32bit/plncam.dll" << false;
    QTest::newRow("other file") << "bin/other.dll" << false;
}

void tst_JlCompress::lockedNames()
{
    // The destination cannot be replaced (a folder holds its place, as a
    // running program holds a library on Windows).
    QFETCH(QString, name);
    QFETCH(bool, kept);
    // Makes a folder with the file's name and something in it, which a rename cannot replace with
    // a file.
    writeFile(m_target + '/' + name + "/inside", "held");
    QStringList result;
    unpack({{name, "new"}, {"bin/after.txt", "after"}}, &result);
    if (kept) {
        // A kept file is listed like a written one although its old content stays, and the entries
        // after it are still unpacked.
        QCOMPARE(result, QStringList({m_target + '/' + name, m_target + "/bin/after.txt"}));
        QCOMPARE(readFile(m_target + "/bin/after.txt"), QByteArray("after"));
    } else {
        QCOMPARE(result, QStringList());
        QVERIFY(!QFile::exists(m_target + "/bin/after.txt"));
    }
    QCOMPARE(readFile(m_target + '/' + name + "/inside"), QByteArray("held"));
    // No name with ".jl-" may be left beside the destination, even after a failed replacement. The
    // check goes by that mark alone, so it must change along with the naming of temporary files.
    QVERIFY(!tree(QFileInfo(m_target + '/' + name).absolutePath()).join(' ').contains(".jl-"));
}

// Any ".." part is refused, even in "bin/../a", which would end up inside again; dots within a
// longer name, as in "..c", are ordinary. "." parts are dropped, and a folder's trailing slash is
// kept.
void tst_JlCompress::destinationOf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // relative to /inst; "-" for refused
    QTest::newRow("file") << "bin/a.dll" << "bin/a.dll";
    QTest::newRow("folder") << "bin/" << "bin/";
    QTest::newRow("dot parts") << "./bin/./a" << "bin/a";
    QTest::newRow("dots in a name") << "a..b/..c" << "a..b/..c";
    QTest::newRow("parent") << "../a" << "-";
    QTest::newRow("parent back in") << "bin/../a" << "-";
    QTest::newRow("absolute") << "/etc/passwd" << "-";
    QTest::newRow("backslash") << "bin\\a" << "-";
    QTest::newRow("drive") << "C:a" << "-";
    QTest::newRow("empty") << "" << "-";
    // Built from pieces because a plain literal would end at the NUL.
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << "-";
}

void tst_JlCompress::destinationOf()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // The target is passed without a slash and the result gets one: "bin/a.dll" becomes
    // "/inst/bin/a.dll". A refused name gives an empty string.
    QCOMPARE(JlCompress::destinationOf(name, "/inst"), expected == "-" ? QString() : "/inst/" + expected);
}

LY_TEST_MAIN_CORE(tst_JlCompress)
#include "tst_JlCompress.moc"
