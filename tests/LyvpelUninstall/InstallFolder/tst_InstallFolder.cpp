/*
 * Checks how an installation's folder is worked out from an uninstall entry and when that folder
 * must be refused. The text rule is tested by itself, the full check runs against a temporary
 * installation with links and copies of its uninstaller, and a table of paths tests which folders
 * are protected. Rows write the fixture's root as "@", since the temporary path is not known until
 * a test function runs, which then puts the real path in. The fixture points the home and app data
 * variables into that root, so those rows do not depend on the account.
 */
#include "InstallFolder.h"
#include "LYTestMain.h"
#include "UninstallFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

// Qt Test runs a private slot as a test and calls it once per row of the slot that has the same
// name plus _data, so the two names must change together.
class tst_InstallFolder : public QObject
{
    Q_OBJECT

private slots:
    void fromUninstallString_data();
    void fromUninstallString();
    void checked_data();
    void checked();
    void protectedFolders_data();
    void protectedFolders();
};

void tst_InstallFolder::fromUninstallString_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("folder");
    QTest::newRow("windows path") << "C:\\Program Files (x86)\\Deveruv\\DeveruvUninstall.exe"
                                  << "C:/Program Files (x86)/Deveruv";
    QTest::newRow("linux path") << "/opt/Deveruv/DeveruvUninstall" << "/opt/Deveruv";
    QTest::newRow("blanks kept") << "/opt/My Apps/Deveruv/DeveruvUninstall" << "/opt/My Apps/Deveruv";
    // Without a separator there is no file name to cut off, so the text comes back whole.
    QTest::newRow("no separator") << "DeveruvUninstall" << "DeveruvUninstall";
    QTest::newRow("missing") << "" << "";
}

void tst_InstallFolder::fromUninstallString()
{
    QFETCH(QString, value);
    QFETCH(QString, folder);
    QCOMPARE(InstallFolder::fromUninstallString(value), folder);
}

void tst_InstallFolder::checked_data()
{
    // Paths relative to the fixture's root; "@" stands for the root. The
    // running program is the installation's uninstaller unless a row says
    // otherwise. The folder is the one uninstalled; empty: refused.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("ownExecutable");
    QTest::addColumn<QString>("folder");
    const QString own = QStringLiteral("@/install/DeveruvUninstall");
    const QString install = QStringLiteral("@/install");
    QTest::newRow("the installation") << "@/install/DeveruvUninstall" << own << install;
    QTest::newRow("untidy but absolute") << "@/install/../install/./DeveruvUninstall" << own << install;
    // A link is resolved to the file it names.
    QTest::newRow("link to the uninstaller elsewhere") << "@/outside/link" << own << install;
    // A second name of this program is this program: the entry puts the
    // installation there.
    QTest::newRow("second name of the uninstaller elsewhere") << "@/outside/hardlink" << own << "@/outside";
    // Where the program was started from never decides.
    QTest::newRow("started through a link") << "@/install/DeveruvUninstall" << "@/outside/link" << install;
    QTest::newRow("started through a second name elsewhere") << "@/install/DeveruvUninstall" << "@/outside/hardlink"
                                                             << install;
    QTest::newRow("started through a second name in the home folder")
        << "@/install/DeveruvUninstall" << "@/home/hardlink" << install;
    QTest::newRow("missing entry") << "" << own << "";
    QTest::newRow("relative") << "install/DeveruvUninstall" << own << "";
    QTest::newRow("windows path") << "C:\\Program Files (x86)\\Deveruv\\DeveruvUninstall.exe" << own << "";
    QTest::newRow("no uninstaller there") << "@/outside/DeveruvUninstall" << own << "";
    // The copy holds the same bytes but is a file of its own, so this row separates being the same
    // file from having the same content: the hard link above is accepted, the copy is not.
    QTest::newRow("a copy of the uninstaller elsewhere") << "@/outside/copy" << own << "";
    QTest::newRow("another file of the installation") << "@/install/DeveruvUpdate" << own << "";
    QTest::newRow("names a folder") << "@/install/bin" << own << "";
    QTest::newRow("root") << "/DeveruvUninstall" << own << "";
    QTest::newRow("a file in the root folder") << "/bin/sh" << own << "";
    QTest::newRow("system folder") << "/usr/bin/env" << own << "";
    QTest::newRow("home folder") << "@/home/DeveruvUninstall" << own << "";
    // This hard link is the running program itself, so a match of the files alone would accept it;
    // the folder it lies in has to refuse it.
    QTest::newRow("second name in the home folder") << "@/home/hardlink" << own << "";
    QTest::newRow("link to the home folder") << "@/homelink/DeveruvUninstall" << own << "";
    QTest::newRow("desktop folder") << "@/home/Desktop/Deveruv.desktop" << own << "";
    QTest::newRow("user data folder") << "@/appdata/uninstaller" << own << "";
    // The running program itself in a folder that is never an installation.
    QTest::newRow("running from the home folder") << "@/home/DeveruvUninstall" << "@/home/DeveruvUninstall" << "";
    QTest::newRow("running from a system folder") << "/usr/bin/env" << "/usr/bin/env" << "";
}

void tst_InstallFolder::checked()
{
    QFETCH(QString, value);
    QFETCH(QString, ownExecutable);
    QFETCH(QString, folder);
    QTemporaryDir tmp;
    // Declared after tmp so that it is destroyed first: the environment is restored before the
    // folder it pointed to is deleted.
    LYTest::UninstallFixture fixture(tmp.path());
    fixture.build();
    // The rows that name these files must be refused for the folder, so the files have to exist;
    // otherwise a missing file could explain the refusal.
    for (const QString &f : {QStringLiteral("home/DeveruvUninstall"), QStringLiteral("appdata/uninstaller")}) {
        QFile file(fixture.path(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(fixture.path(QStringLiteral("home")), fixture.path(QStringLiteral("homelink"))));
    QVERIFY(QFile::link(fixture.uninstaller(), fixture.path(QStringLiteral("outside/link"))));
    QVERIFY(QFile::copy(fixture.uninstaller(), fixture.path(QStringLiteral("outside/copy"))));
    // QFile::link makes a symbolic link on Unix, so the second names need the POSIX call. Hard
    // links cannot cross file systems, which is no obstacle here because both names lie under the
    // temporary folder.
    for (const QString &f : {QStringLiteral("outside/hardlink"), QStringLiteral("home/hardlink")}) {
        QCOMPARE(::link(QFile::encodeName(fixture.uninstaller()).constData(),
                        QFile::encodeName(fixture.path(f)).constData()),
                 0);
    }

    value.replace(QLatin1Char('@'), fixture.root());
    ownExecutable.replace(QLatin1Char('@'), fixture.root());
    QString reason;
    const QString checked = InstallFolder::checked(value, ownExecutable, &reason);
    if (!folder.isEmpty()) {
        // canonicalPath gives an empty string for a folder that does not exist, so this has to
        // come after the fixture is built. It also resolves a temporary folder that is itself
        // reached through a link.
        const QString expected = QDir(folder.replace(QLatin1Char('@'), fixture.root())).canonicalPath();
        QCOMPARE(checked, expected);
        // The file that goes last is the one the entry names, links resolved.
        QCOMPARE(InstallFolder::checkedUninstaller(value, ownExecutable), QFileInfo(value).canonicalFilePath());
    } else {
        QVERIFY2(checked.isEmpty(), qPrintable(checked));
        QVERIFY(!reason.isEmpty());
    }
}

void tst_InstallFolder::protectedFolders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("isProtected");
    QTest::newRow("root") << "/" << true;
    QTest::newRow("top level") << "/opt" << true;
    QTest::newRow("usr") << "/usr" << true;
    QTest::newRow("in usr") << "/usr/share" << true;
    QTest::newRow("usr local") << "/usr/local" << true;
    QTest::newRow("in usr local") << "/usr/local/bin" << true;
    QTest::newRow("in var") << "/var/lib" << true;
    QTest::newRow("home") << "@/home" << true;
    // "@" alone becomes the root, the parent of home and appdata, so removing it would take both
    // along.
    QTest::newRow("holds home") << "@" << true;
    QTest::newRow("desktop") << "@/home/Desktop" << true;
    QTest::newRow("data home") << "@/home/.local/share" << true;
    QTest::newRow("applications") << "@/home/.local/share/applications" << true;
    QTest::newRow("app data") << "@/appdata" << true;
    QTest::newRow("in opt") << "/opt/Deveruv" << false;
    // A folder directly below /usr is protected, as /usr/share above; one level deeper, a
    // program's own folder is not.
    QTest::newRow("deeper in usr") << "/usr/share/Deveruv" << false;
    QTest::newRow("installation") << "@/install" << false;
    QTest::newRow("below home") << "@/home/apps/Deveruv" << false;
}

void tst_InstallFolder::protectedFolders()
{
    QFETCH(QString, folder);
    QFETCH(bool, isProtected);
    QTemporaryDir tmp;
    // build() is not called, so the rows under the root name folders that do not exist and are
    // judged by path and environment. The root is made canonical first, so that the home folder in
    // the environment and the folder under test are spelled the same way.
    LYTest::UninstallFixture fixture(QDir(tmp.path()).canonicalPath());
    folder.replace(QLatin1Char('@'), fixture.root());
    QCOMPARE(InstallFolder::isProtected(folder), isProtected);
}

LY_TEST_MAIN_CORE(tst_InstallFolder)
#include "tst_InstallFolder.moc"
