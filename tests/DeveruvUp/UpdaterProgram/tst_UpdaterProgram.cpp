/*
 * Runs the real updater program as a separate process against a fake installation and a local HTTP
 * server, then checks what it left on disk. The test lays out a home folder with an old version,
 * browser data and a public key, serves an archive with its signature, and writes the update info
 * that names the archive's address. Both processes find the same state through APPDATA and
 * DEVERUV_REGISTRY, so these are set before the fixture helpers run.
 */
#include "LYFakeHttpServer.h"
#include "LYTestMain.h"
#include "UpdaterKit.h"
#include "platform/LYRegistryStore.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace LYTest;
using namespace UpdaterTest;

class tst_UpdaterProgram : public QObject
{
    Q_OBJECT

private slots:
    void updatesUnpacksAndRestarts();
};

void tst_UpdaterProgram::updatesUnpacksAndRestarts()
{
    QTemporaryDir home;
    const QString appData = home.path() + "/Roaming";
    const QString install = home.path() + "/Program Files/Deveruv";
    const QString chinese = QString::fromUtf8("直播助手");
    qputenv("APPDATA", QFile::encodeName(appData));
    qputenv("DEVERUV_REGISTRY", QFile::encodeName(home.path() + "/registry.ini"));

    SigningKey key;
    setPublicKey(key.publicPem());
    makeInstallation(install);
    Rara::LYRegistryStore entry(Rara::LYRegistryStore::uninstallKey());
    QVERIFY(entry.setValue("DisplayVersion", "1.0"));
    writeFile(install + "/data/readonly.txt", "old");
    // A file without write permission stands where the package brings a new one, so the run has to
    // replace it all the same.
    QVERIFY(QFile::setPermissions(install + "/data/readonly.txt", QFileDevice::ReadOwner));
    writeFile(home.path() + "/Local/Deveruv32/Cookies", "c");
    writeFile(appData + "/Deveruv/plugin_config/lyvad-browser/Cache/data", "d");
    writeFile(appData + "/Deveruv/Guidance", "g");

    // 0x7755 is Qt's form of mode 0755: 7 for owner and user, 5 for group and others. The new
    // script writes started-new where the old one writes started, so the last checks can tell
    // which of the two was launched.
    const QByteArray package = makeZip({{"bin/Deveruv", "#!/bin/sh\npwd > started-new\n", QFileDevice::Permissions(0x7755)},
                                        {chinese + "/" + chinese + ".txt", "notes"},
                                        {"data/readonly.txt", "new"}});
    LYFakeHttpServer server;
    QVERIFY(server.listen());
    server.setAnswer("/pln/update/update.zip", LYHttpAnswer::make(200, package, "application/zip"));
    // The signature covers the finished archive's bytes and is served under the archive's path
    // plus ".sig".
    server.setAnswer("/pln/update/update.zip.sig", LYHttpAnswer::make(200, key.sign(package)));
    writeUpdateInfo(R"({"built":"beta","version":"2.0","info":"notes","url":")"
                    + server.urlText("/pln/update/update.zip").toUtf8() + "\"}");

    QProcess updater;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", appData);
    env.insert("DEVERUV_REGISTRY", home.path() + "/registry.ini");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    updater.setProcessEnvironment(env);
    updater.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    updater.start(QStringLiteral(DEVERUV_UPDATE_PROGRAM), QStringList());
    QVERIFY(updater.waitForStarted(30000));
    QVERIFY(updater.waitForFinished(120000));
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.exitCode(), 0);

    // The name went into the archive as GBK, so this path exists only if the updater decoded it
    // back correctly.
    QCOMPARE(readFile(install + '/' + chinese + '/' + chinese + ".txt"), QByteArray("notes"));
    QCOMPARE(readFile(install + "/data/readonly.txt"), QByteArray("new"));
    QCOMPARE(entry.value("DisplayVersion"), QString("2.0"));
    QCOMPARE(entry.value("DisplayVersionType"), QString("beta"));
    QVERIFY(!QFileInfo::exists(home.path() + "/Local/Deveruv32"));
    QVERIFY(!QFileInfo::exists(appData + "/Deveruv/plugin_config/lyvad-browser"));
    QVERIFY(!QFileInfo::exists(appData + "/Deveruv/Guidance"));

    // The new main program, started from its own folder, outlives the updater.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(install + "/bin/started-new"), QFile::encodeName(install + "/bin") + '\n', 30000);
    QVERIFY(!QFile::exists(install + "/bin/started")); // not the old one
}

LY_TEST_MAIN_CORE(tst_UpdaterProgram)
#include "tst_UpdaterProgram.moc"
