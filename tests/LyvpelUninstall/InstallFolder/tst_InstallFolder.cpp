#include "InstallFolder.h"
#include "LYTestMain.h"
#include "UninstallFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
    // Paths relative to the fixture's root; "@" stands for the root.
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the installation") << "@/install/DeveruvUninstall" << true;
    QTest::newRow("untidy but absolute") << "@/install/../install/./DeveruvUninstall" << true;
    QTest::newRow("missing entry") << "" << false;
    QTest::newRow("relative") << "install/DeveruvUninstall" << false;
    QTest::newRow("windows path") << "C:\\Program Files (x86)\\Deveruv\\DeveruvUninstall.exe" << false;
    QTest::newRow("no uninstaller there") << "@/outside/DeveruvUninstall" << false;
    QTest::newRow("names a folder") << "@/install/bin" << false;
    QTest::newRow("root") << "/DeveruvUninstall" << false;
    QTest::newRow("a file in the root folder") << "/bin/sh" << false;
    QTest::newRow("system folder") << "/usr/bin/env" << false;
    QTest::newRow("home folder") << "@/home/DeveruvUninstall" << false;
    QTest::newRow("link to the home folder") << "@/homelink/DeveruvUninstall" << false;
    QTest::newRow("desktop folder") << "@/home/Desktop/Deveruv.desktop" << false;
    QTest::newRow("user data folder") << "@/appdata/uninstaller" << false;
}

void tst_InstallFolder::checked()
{
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    QTemporaryDir tmp;
    LYTest::UninstallFixture fixture(tmp.path());
    fixture.build();
    for (const QString &f : {QStringLiteral("home/DeveruvUninstall"), QStringLiteral("appdata/uninstaller")}) {
        QFile file(fixture.path(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(fixture.path(QStringLiteral("home")), fixture.path(QStringLiteral("homelink"))));

    value.replace(QLatin1Char('@'), fixture.root());
    QString reason;
    const QString folder = InstallFolder::checked(value, &reason);
    if (accepted) {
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
