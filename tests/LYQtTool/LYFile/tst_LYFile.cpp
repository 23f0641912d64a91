/*
 * Checks the static file helpers of LYFile on real files and folders below a temporary directory.
 * Before each test or data row, init creates an empty folder of its own in m_root; the test fills
 * it, calls one helper and then checks both the returned value and what is left on disk. Much of
 * the work goes into what must stay untouched: link targets, neighbouring entries, the source of a
 * copy and read-only permissions. A failed copy or delete may leave part of its work done, and the
 * expected values record how far it gets.
 */
#include "LYFile.h"
#include "LYTestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Rara::LYFile;

namespace {

// Creates missing parent folders and replaces existing content. The file is closed when f goes out
// of scope, so the content is on disk for the helper under test. A failed open marks the test as
// failed but returns from this function alone.
void writeFile(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(content);
}

// The marker text for a file that cannot be opened keeps a missing file apart from an empty one
// and shows up in the failure message of a QCOMPARE.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Removes write permission for everybody, the owner included, so helpers that delete or replace
// files can be tried on one they may not write to.
void makeReadOnly(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name. No test relies on files
// left by another, since init gives each row its own folder.
class tst_LYFile : public QObject
{
    Q_OBJECT

private slots:
    void createDirectory_data();
    void createDirectory();
    void existence_data();
    void existence();
    void fileList();

    void copyDir_nestedTree();
    void copyDir_overwrite_data();
    void copyDir_overwrite();
    void copyDir_missingParentOfDestination();
    void copyDir_intoItselfIsRefused_data();
    void copyDir_intoItselfIsRefused();
    void copyDir_linksNotFollowedOutside();

    void deleteDir_tree();
    void deleteDir_pathCases_data();
    void deleteDir_pathCases();
    void deleteDir_hiddenFileKeepsFolder();
    void deleteDir_linksNotFollowedOutside();
    void deleteDir_pathIsLinkToFolder();
    void deleteDir_nothingBesideTheFolder();

    void deleteFile_data();
    void deleteFile();
    void deleteFile_linkKeepsTargetPermissions();
    void copyFile_data();
    void copyFile();

private:
    // Removes the whole tree when the test object is destroyed.
    QTemporaryDir m_tmp;
    QString m_root;

private slots:
    // Qt Test calls this before each test function and each data row. The folder is named after
    // both, as in "deleteFile-read-only"; a test without rows has no tag and ends in the dash, as
    // in "fileList-". Tags become part of a path, so they have to be usable in folder names.
    void init()
    {
        m_root = m_tmp.path() + QLatin1Char('/') + QString::fromLatin1(QTest::currentTestFunction())
            + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag());
        QDir(m_root).removeRecursively();
        QVERIFY(QDir().mkpath(m_root));
    }
};

// An existing folder counts as success. One missing level is created, but a missing parent is a
// failure and is not created on the way.
void tst_LYFile::createDirectory_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("existsAfter");
    QTest::newRow("existing") << "have" << true << true;
    QTest::newRow("new, parent exists") << "have/new" << true << true;
    QTest::newRow("parent missing") << "none/new" << false << false;
}

void tst_LYFile::createDirectory()
{
    QFETCH(QString, relative);
    QFETCH(bool, expected);
    QFETCH(bool, existsAfter);
    QDir().mkpath(m_root + "/have");
    const QString path = m_root + '/' + relative;
    QCOMPARE(LYFile::LYCreateDirectory(path), expected);
    QCOMPARE(QFileInfo(path).isDir(), existsAfter);
    QVERIFY(!QFileInfo::exists(m_root + "/none")); // nothing above is created
}

// The two checks are not symmetrical: FileIsExist is also true for a folder, while FolderIsExist
// is false for a file.
void tst_LYFile::existence_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("fileIsExist");
    QTest::addColumn<bool>("folderIsExist");
    QTest::newRow("file") << "f.txt" << true << false;
    QTest::newRow("folder") << "d" << true << true;
    QTest::newRow("missing") << "nothing" << false << false;
}

void tst_LYFile::existence()
{
    QFETCH(QString, relative);
    QFETCH(bool, fileIsExist);
    QFETCH(bool, folderIsExist);
    writeFile(m_root + "/f.txt");
    QDir().mkpath(m_root + "/d");
    QCOMPARE(LYFile::FileIsExist(m_root + '/' + relative), fileIsExist);
    QCOMPARE(LYFile::FolderIsExist(m_root + '/' + relative), folderIsExist);
    QVERIFY(LYFile::FolderIsExist(QString())); // the current folder
}

// Expects bare names of visible files, without the subfolder. b.txt is written first, so the
// expected order comes from the names and not from creation. An empty path gives an empty list
// here, whereas FolderIsExist takes it as the current folder.
void tst_LYFile::fileList()
{
    writeFile(m_root + "/b.txt");
    writeFile(m_root + "/A.txt");
    writeFile(m_root + "/.hidden");
    QDir().mkpath(m_root + "/sub");
    QCOMPARE(LYFile::getFileListFromDir(m_root), QStringList({"A.txt", "b.txt"}));
    QCOMPARE(LYFile::getFileListFromDir(QString()), QStringList());
    QCOMPARE(LYFile::getFileListFromDir(m_root + "/missing"), QStringList());
}

// dst does not exist beforehand, so the copy has to create it. Empty folders are copied as well;
// the hidden file is left out without turning the result into a failure.
void tst_LYFile::copyDir_nestedTree()
{
    const QString src = m_root + "/src", dst = m_root + "/dst";
    writeFile(src + "/a.txt", "A");
    writeFile(src + "/sub/deep/b.txt", "B");
    writeFile(src + "/.hidden", "H");
    QDir().mkpath(src + "/empty");

    QVERIFY(LYFile::CopyDirFiles(src, dst, false));
    QCOMPARE(readFile(dst + "/a.txt"), QByteArray("A"));
    QCOMPARE(readFile(dst + "/sub/deep/b.txt"), QByteArray("B"));
    QVERIFY(QFileInfo(dst + "/empty").isDir());
    QVERIFY(!QFileInfo::exists(dst + "/.hidden"));
}

// Without overwrite, the first file that already exists ends the copy with false, and the files
// copied before it stay in place.
void tst_LYFile::copyDir_overwrite_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QByteArray>("bAfter");
    QTest::addColumn<bool>("cCopied");
    QTest::newRow("overwrite") << true << true << QByteArray("new b") << true;
    // Stops at b: a (before it in name order) is copied, C (after it) is not.
    QTest::newRow("keep") << false << false << QByteArray("old b") << false;
}

void tst_LYFile::copyDir_overwrite()
{
    QFETCH(bool, overwrite);
    QFETCH(bool, expected);
    QFETCH(QByteArray, bAfter);
    QFETCH(bool, cCopied);
    const QString src = m_root + "/src", dst = m_root + "/dst";
    writeFile(src + "/a.txt", "new a");
    writeFile(src + "/b.txt", "new b");
    // The capital C matters: it comes after b only when case is ignored. In byte order C.txt would
    // be first and already copied when the run stops at b.txt.
    writeFile(src + "/C.txt", "new c");
    writeFile(dst + "/b.txt", "old b");

    QCOMPARE(LYFile::CopyDirFiles(src, dst, overwrite), expected);
    QCOMPARE(readFile(dst + "/a.txt"), QByteArray("new a"));
    QCOMPARE(readFile(dst + "/b.txt"), bAfter);
    QCOMPARE(QFileInfo::exists(dst + "/C.txt"), cCopied);
}

// The destination folder itself may be missing, but not its parent; the refused copy leaves no
// "no" folder behind.
void tst_LYFile::copyDir_missingParentOfDestination()
{
    writeFile(m_root + "/src/a.txt");
    QVERIFY(!LYFile::CopyDirFiles(m_root + "/src", m_root + "/no/dst", false));
    QVERIFY(!QFileInfo::exists(m_root + "/no"));
}

// Covers the source itself, a child still to be created and a child that exists. "itself" uses
// overwrite, so the refusal cannot come merely from a.txt already being there.
void tst_LYFile::copyDir_intoItselfIsRefused_data()
{
    QTest::addColumn<QString>("dst");
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("itself") << "src" << true;
    QTest::newRow("child") << "src/copy" << false;
    QTest::newRow("existing child") << "src/sub" << true;
}

void tst_LYFile::copyDir_intoItselfIsRefused()
{
    QFETCH(QString, dst);
    QFETCH(bool, overwrite);
    writeFile(m_root + "/src/a.txt", "A");
    writeFile(m_root + "/src/sub/b.txt", "B");

    QVERIFY(!LYFile::CopyDirFiles(m_root + "/src", m_root + '/' + dst, overwrite));
    QCOMPARE(readFile(m_root + "/src/a.txt"), QByteArray("A"));
    QCOMPARE(readFile(m_root + "/src/sub/b.txt"), QByteArray("B"));
    // The refusal has to come before anything is written: neither the new child folder nor a first
    // copied file may appear.
    QVERIFY(!QFileInfo::exists(m_root + "/src/copy"));
    QVERIFY(!QFileInfo::exists(m_root + "/src/sub/a.txt"));
}

// Links leading out of the source and a link back to the source are skipped, yet the copy still
// reports success. A link to a file inside the source is copied as a regular file with that file's
// content.
void tst_LYFile::copyDir_linksNotFollowedOutside()
{
    const QString src = m_root + "/src", dst = m_root + "/dst";
    writeFile(m_root + "/outside/secret.txt", "S");
    writeFile(src + "/real.txt", "R");
    QVERIFY(QFile::link(m_root + "/outside/secret.txt", src + "/fileOut"));
    QVERIFY(QFile::link(m_root + "/outside", src + "/dirOut"));
    // A relative target is resolved from the link's own folder, so this points to src/real.txt.
    QVERIFY(QFile::link("real.txt", src + "/fileIn"));
    // Following this link would lead back into src again and again without end.
    QVERIFY(QFile::link(src, src + "/loop"));

    QVERIFY(LYFile::CopyDirFiles(src, dst, false));
    QCOMPARE(readFile(dst + "/real.txt"), QByteArray("R"));
    QCOMPARE(readFile(dst + "/fileIn"), QByteArray("R"));
    // Reading follows links, so the content alone proves nothing: a copied relative link would
    // find dst/real.txt and also give "R".
    QVERIFY(!QFileInfo(dst + "/fileIn").isSymLink());
    QVERIFY(!QFileInfo::exists(dst + "/fileOut"));
    QVERIFY(!QFileInfo::exists(dst + "/dirOut"));
    QVERIFY(!QFileInfo::exists(dst + "/loop"));
}

// Read-only files lie both at the top and two levels down, so the deletion has to cope with them
// at every depth.
void tst_LYFile::deleteDir_tree()
{
    // The folder is its parent's only entry: the parent stays, empty.
    const QString parent = m_root + "/parent", dir = parent + "/dir";
    writeFile(dir + "/a.txt");
    writeFile(dir + "/ro.txt");
    makeReadOnly(dir + "/ro.txt");
    writeFile(dir + "/sub/deep/b.txt");
    makeReadOnly(dir + "/sub/deep/b.txt");

    QVERIFY(LYFile::DeleteDirectory(dir));
    QVERIFY(!QFileInfo::exists(dir));
    QVERIFY(QFileInfo(parent).isDir());
    // Hidden and System are included so that a leftover of any kind would show up in the list.
    QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

// A missing folder counts as deleted, and so does a path naming a file, although the file stays.
// The empty path alone is refused.
void tst_LYFile::deleteDir_pathCases_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty path") << QString() << false;
    QTest::newRow("missing") << "missing" << true;
    QTest::newRow("a file") << "file.txt" << true;
    QTest::newRow("empty folder") << "empty" << true;
}

void tst_LYFile::deleteDir_pathCases()
{
    QFETCH(QString, relative);
    QFETCH(bool, expected);
    writeFile(m_root + "/file.txt", "F");
    QDir().mkpath(m_root + "/empty");
    // The empty row is passed as an empty path. Joined to m_root it would name the test's own
    // folder, which would then be deleted.
    QCOMPARE(LYFile::DeleteDirectory(relative.isEmpty() ? QString() : m_root + '/' + relative), expected);
    QCOMPARE(readFile(m_root + "/file.txt"), QByteArray("F")); // a file is not a folder to delete
    QVERIFY(QFileInfo(m_root).isDir());
}

// A hidden file makes the deletion fail and keeps its folder, but the visible file is already gone
// by then; nothing is restored.
void tst_LYFile::deleteDir_hiddenFileKeepsFolder()
{
    const QString dir = m_root + "/dir";
    writeFile(dir + "/a.txt");
    writeFile(dir + "/.hidden");
    QVERIFY(!LYFile::DeleteDirectory(dir));
    QVERIFY(QFileInfo::exists(dir + "/.hidden"));
    QVERIFY(!QFileInfo::exists(dir + "/a.txt"));
}

void tst_LYFile::deleteDir_linksNotFollowedOutside()
{
    const QString dir = m_root + "/dir", outside = m_root + "/outside";
    writeFile(outside + "/keep.txt", "K");
    writeFile(outside + "/inner/keep2.txt", "K2");
    // Changing permissions through a link acts on its target, so a deletion that first makes
    // entries writable could alter keep.txt. The saved value reveals that.
    const QFileDevice::Permissions perms = QFile::permissions(outside + "/keep.txt");
    writeFile(dir + "/a.txt");
    QVERIFY(QFile::link(outside, dir + "/dirOut"));
    QVERIFY(QFile::link(outside + "/keep.txt", dir + "/fileOut"));

    QVERIFY(LYFile::DeleteDirectory(dir));
    QVERIFY(!QFileInfo::exists(dir));
    QCOMPARE(readFile(outside + "/keep.txt"), QByteArray("K"));
    QCOMPARE(readFile(outside + "/inner/keep2.txt"), QByteArray("K2"));
    QCOMPARE(QFile::permissions(outside + "/keep.txt"), perms);
}

void tst_LYFile::deleteDir_pathIsLinkToFolder()
{
    writeFile(m_root + "/target/keep.txt", "K");
    QVERIFY(QFile::link(m_root + "/target", m_root + "/link"));
    QVERIFY(LYFile::DeleteDirectory(m_root + "/link"));
    // isSymLink looks at the entry itself, while exists() would follow the link and miss one whose
    // target is gone.
    QVERIFY(!QFileInfo(m_root + "/link").isSymLink());
    QCOMPARE(readFile(m_root + "/target/keep.txt"), QByteArray("K"));
}

void tst_LYFile::deleteDir_nothingBesideTheFolder()
{
    // A user's file named like a guard beside the folder stays as it was,
    // and no other entry appears beside the folder.
    const QString parent = m_root + "/parent", dir = parent + "/dir";
    writeFile(dir + "/a.txt");
    writeFile(dir + "_tmp", "mine");
    QVERIFY(LYFile::DeleteDirectory(dir));
    QCOMPARE(readFile(dir + "_tmp"), QByteArray("mine"));
    QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"dir_tmp"}));
}

// Unlike DeleteDirectory, a missing path is a failure here, and a folder is refused.
void tst_LYFile::deleteFile_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("expected");
    QTest::newRow("plain") << "a.txt" << true;
    QTest::newRow("read-only") << "ro.txt" << true;
    QTest::newRow("missing") << "none.txt" << false;
    QTest::newRow("folder") << "dir" << false;
}

void tst_LYFile::deleteFile()
{
    QFETCH(QString, relative);
    QFETCH(bool, expected);
    writeFile(m_root + "/a.txt");
    writeFile(m_root + "/ro.txt");
    makeReadOnly(m_root + "/ro.txt");
    QDir().mkpath(m_root + "/dir");
    QCOMPARE(LYFile::DeleteFilePath(m_root + '/' + relative), expected);
    // For the rows expecting false there is nothing to find gone; the folder row is covered by the
    // check after this one.
    if (expected)
        QVERIFY(!QFileInfo::exists(m_root + '/' + relative));
    QVERIFY(QFileInfo(m_root + "/dir").isDir());
}

// The target is read-only so that a helper clearing that state through the link would leave a
// visible change. Just the link may go.
void tst_LYFile::deleteFile_linkKeepsTargetPermissions()
{
    writeFile(m_root + "/target.txt", "T");
    makeReadOnly(m_root + "/target.txt");
    const QFileDevice::Permissions perms = QFile::permissions(m_root + "/target.txt");
    QVERIFY(QFile::link(m_root + "/target.txt", m_root + "/link"));
    QVERIFY(LYFile::DeleteFilePath(m_root + "/link"));
    QVERIFY(!QFileInfo(m_root + "/link").isSymLink());
    QCOMPARE(QFile::permissions(m_root + "/target.txt"), perms);
    QCOMPARE(readFile(m_root + "/target.txt"), QByteArray("T"));
}

void tst_LYFile::copyFile_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("dst");
    QTest::addColumn<QByteArray>("dstAfter");
    QTest::newRow("new file") << "src.txt" << "new.txt" << QByteArray("S");
    QTest::newRow("replaces read-only") << "src.txt" << "ro.txt" << QByteArray("S");
    // A copy that removes the destination first would destroy its own source here.
    QTest::newRow("onto itself") << "src.txt" << "src.txt" << QByteArray("S");
    // Comparing the path texts is not enough to notice that both name one file. The path resolves
    // because the test creates sub.
    QTest::newRow("onto itself, other spelling") << "src.txt" << "./sub/../src.txt" << QByteArray("S");
    // The source has to be checked before the old destination is removed, otherwise "old" would be
    // lost with nothing to replace it.
    QTest::newRow("missing source keeps dst") << "none.txt" << "ro.txt" << QByteArray("old");
}

// Judges LYCopyFile by the content on both sides alone: the destination has to match the row, and
// the source has to keep "S" in every case, including copies onto itself.
void tst_LYFile::copyFile()
{
    QFETCH(QString, src);
    QFETCH(QString, dst);
    QFETCH(QByteArray, dstAfter);
    writeFile(m_root + "/src.txt", "S");
    writeFile(m_root + "/ro.txt", "old");
    makeReadOnly(m_root + "/ro.txt");
    QDir().mkpath(m_root + "/sub");
    LYFile::LYCopyFile(m_root + '/' + src, m_root + '/' + dst);
    QCOMPARE(readFile(m_root + '/' + dst), dstAfter);
    QCOMPARE(readFile(m_root + "/src.txt"), QByteArray("S"));
}

LY_TEST_MAIN_CORE(tst_LYFile)
#include "tst_LYFile.moc"
