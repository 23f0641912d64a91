#include "InstallFolder.h"
#include "LYTestMain.h"
#include "UninstallFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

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
    // otherwise.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("ownExecutable");
    QTest::addColumn<bool>("accepted");
    const QString own = QStringLiteral("@/install/DeveruvUninstall");
    QTest::newRow("the installation") << "@/install/DeveruvUninstall" << own << true;
    QTest::newRow("untidy but absolute") << "@/install/../install/./DeveruvUninstall" << own << true;
    QTest::newRow("link to the uninstaller elsewhere") << "@/outside/link" << own << true;
    QTest::newRow("second name of the uninstaller elsewhere") << "@/outside/hardlink" << own << true;
    QTest::newRow("started through a link") << "@/install/DeveruvUninstall" << "@/outside/link" << true;
    QTest::newRow("missing entry") << "" << own << false;
    QTest::newRow("relative") << "install/DeveruvUninstall" << own << false;
    QTest::newRow("windows path") << "C:\\Program Files (x86)\\Deveruv\\DeveruvUninstall.exe" << own << false;
    QTest::newRow("no uninstaller there") << "@/outside/DeveruvUninstall" << own << false;
    QTest::newRow("a copy of the uninstaller elsewhere") << "@/outside/copy" << own << false;
    QTest::newRow("another file of the installation") << "@/install/DeveruvUpdate" << own << false;
    QTest::newRow("names a folder") << "@/install/bin" << own << false;
    QTest::newRow("root") << "/DeveruvUninstall" << own << false;
    QTest::newRow("a file in the root folder") << "/bin/sh" << own << false;
    QTest::newRow("system folder") << "/usr/bin/env" << own << false;
    QTest::newRow("home folder") << "@/home/DeveruvUninstall" << own << false;
    QTest::newRow("link to the home folder") << "@/homelink/DeveruvUninstall" << own << false;
    QTest::newRow("desktop folder") << "@/home/Desktop/Deveruv.desktop" << own << false;
    QTest::newRow("user data folder") << "@/appdata/uninstaller" << own << false;
    // The running program itself in a folder that is never an installation.
    QTest::newRow("running from the home folder") << "@/home/DeveruvUninstall" << "@/home/DeveruvUninstall" << false;
    QTest::newRow("running from a system folder") << "/usr/bin/env" << "/usr/bin/env" << false;
}

void tst_InstallFolder::checked()
{
    QFETCH(QString, value);
    QFETCH(QString, ownExecutable);
    QFETCH(bool, accepted);
    QTemporaryDir tmp;
    LYTest::UninstallFixture fixture(tmp.path());
    fixture.build();
    for (const QString &f : {QStringLiteral("home/DeveruvUninstall"), QStringLiteral("appdata/uninstaller")}) {
        QFile file(fixture.path(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(fixture.path(QStringLiteral("home")), fixture.path(QStringLiteral("homelink"))));
    QVERIFY(QFile::link(fixture.uninstaller(), fixture.path(QStringLiteral("outside/link"))));
    QVERIFY(QFile::copy(fixture.uninstaller(), fixture.path(QStringLiteral("outside/copy"))));
    QCOMPARE(::link(QFile::encodeName(fixture.uninstaller()).constData(),
                    QFile::encodeName(fixture.path(QStringLiteral("outside/hardlink"))).constData()),
             0);

    value.replace(QLatin1Char('@'), fixture.root());
    ownExecutable.replace(QLatin1Char('@'), fixture.root());
    QString reason;
    const QString folder = InstallFolder::checked(value, ownExecutable, &reason);
    if (accepted) {
        // Always the running program's folder, whatever the entry named.
        QCOMPARE(folder, QDir(fixture.installFolder()).canonicalPath());
    } else {
        QVERIFY2(folder.isEmpty(), qPrintable(folder));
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
    QTest::newRow("holds home") << "@" << true;
    QTest::newRow("desktop") << "@/home/Desktop" << true;
    QTest::newRow("data home") << "@/home/.local/share" << true;
    QTest::newRow("applications") << "@/home/.local/share/applications" << true;
    QTest::newRow("app data") << "@/appdata" << true;
    QTest::newRow("in opt") << "/opt/Deveruv" << false;
    QTest::newRow("deeper in usr") << "/usr/share/Deveruv" << false;
    QTest::newRow("installation") << "@/install" << false;
    QTest::newRow("below home") << "@/home/apps/Deveruv" << false;
}

void tst_InstallFolder::protectedFolders()
{
    QFETCH(QString, folder);
    QFETCH(bool, isProtected);
    QTemporaryDir tmp;
    LYTest::UninstallFixture fixture(QDir(tmp.path()).canonicalPath());
    folder.replace(QLatin1Char('@'), fixture.root());
    QCOMPARE(InstallFolder::isProtected(folder), isProtected);
}

LY_TEST_MAIN_CORE(tst_InstallFolder)
#include "tst_InstallFolder.moc"
