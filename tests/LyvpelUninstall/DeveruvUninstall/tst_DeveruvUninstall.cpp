#include "LYTestMain.h"
#include "UninstallFixture.h"
#include "platform/LYInstanceLock.h"

#include <QProcess>
#include <QTemporaryDir>

using LYTest::UninstallFixture;

class tst_DeveruvUninstall : public QObject
{
    Q_OBJECT

private slots:
    void uninstall_data();
    void uninstall();
};

void tst_DeveruvUninstall::uninstall_data()
{
    // "@" stands for the installation's root; an empty entry keeps the
    // installer's value, an empty start the program's place in the
    // installation. Only an entry that names the running file uninstalls,
    // and what goes is the installation that entry names.
    QTest::addColumn<QString>("uninstallString");
    QTest::addColumn<QString>("startedFrom");
    QTest::addColumn<bool>("mainProgramRuns");
    QTest::addColumn<QString>("outcome");
    const QString refused = QStringLiteral("failure: 请确定是否有权限删除相关文件!");
    QTest::newRow("installation") << QString() << QString() << false << "success";
    QTest::newRow("main program running") << QString() << QString() << true
                                          << "failure: Deveruv软件正在运行，请关闭后重试!";
    QTest::newRow("root") << "/DeveruvUninstall" << QString() << false << refused;
    QTest::newRow("folder without the uninstaller") << "@/outside/DeveruvUninstall" << QString() << false << refused;
    QTest::newRow("private key") << "@/home/.ssh/id_rsa" << QString() << false << refused;
    QTest::newRow("project file beside bin and data") << "@/home/projects/myapp/README.md" << QString() << false
                                                      << refused;
    QTest::newRow("uninstaller's name in another folder") << "@/home/projects/copy/DeveruvUninstall" << QString()
                                                          << false << refused;
    // The link names this program: the installation goes, the folder of the
    // link with its bin and data stays.
    QTest::newRow("link to the uninstaller from elsewhere") << "@/home/projects/linked/DeveruvUninstall" << QString()
                                                            << false << "success";
    // The same file under a second name, started there: the installation the
    // entry names goes, and that folder keeps its bin, data, fonts and the
    // second name itself.
    QTest::newRow("started from a hard link in another folder")
        << QString() << "@/home/projects/hardlinked/DeveruvUninstall" << false << "success";
}

void tst_DeveruvUninstall::uninstall()
{
    QFETCH(QString, uninstallString);
    QFETCH(QString, startedFrom);
    QFETCH(bool, mainProgramRuns);
    QFETCH(QString, outcome);

    QTemporaryDir tmp;
    UninstallFixture fixture(tmp.path());
    UninstallFixture::Options options;
    options.uninstaller = QStringLiteral(LY_UNINSTALL_PROGRAM);
    options.bystanders = true;
    fixture.build(options);
    if (!uninstallString.isEmpty())
        fixture.setUninstallString(uninstallString.replace(QLatin1Char('@'), fixture.root()));
    Rara::LYInstanceLock mainProgram(QStringLiteral("Deveruv"));
    if (mainProgramRuns)
        QVERIFY(mainProgram.tryLock());
    const auto before = fixture.snapshot();

    QProcessEnvironment env = fixture.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(LY_DRIVER_PLUGIN_PATH));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("lyclickdriver"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(fixture.workFolder());
    // Started from its place in the installation, as the uninstall entry
    // names it, unless the row says otherwise.
    const QString executable = startedFrom.isEmpty() ? fixture.uninstaller()
                                                     : startedFrom.replace(QLatin1Char('@'), fixture.root());
    program.start(executable, QStringList());
    QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
    const bool ended = program.waitForFinished(90000);
    if (!ended)
        program.kill();
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(ended, qPrintable(QString::fromLocal8Bit(program.readAllStandardError())));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    QVERIFY2(out.contains(QStringLiteral("version: Deveruv 正式版3.2.1")), qPrintable(out));
    QVERIFY2(out.contains(outcome + QLatin1Char('\n')), qPrintable(out));
    if (outcome != QLatin1String("success")) {
        QCOMPARE(fixture.changedSince(before), QStringList());
        return;
    }
    QCOMPARE(fixture.uninstallFaults(options), QStringList());
}

LY_TEST_MAIN_CORE(tst_DeveruvUninstall)
#include "tst_DeveruvUninstall.moc"
