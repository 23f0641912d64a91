/*
 * Runs the uninstall worker against a throw-away installation and checks its signals, its log and
 * what is left on disk. Each test prepares the fixture first, because building a Run performs the
 * whole uninstall in the constructor and keeps only the emitted values. Successful runs are judged
 * by the fixture's list of faults, where empty means none, and refused ones by comparing snapshots
 * taken before and after.
 */
#include "DeleteDirectoryThread.h"
#include "LYLogCapture.h"
#include "LYTestMain.h"
#include "UninstallFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using LYTest::UninstallFixture;

namespace {

// Runs one uninstall on this thread, from the folder relative plugin.ini lines
// would resolve in.
struct Run
{
    explicit Run(const UninstallFixture &fixture)
    {
        // The working directory belongs to the whole process, so it is saved here and put back
        // before the next test runs.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(fixture.workFolder());
        // The fixture's uninstaller stands in for the running program.
        DeleteDirectoryThread worker(nullptr, fixture.uninstaller());
        // Both spies must be attached before the action starts, or early signals would be missed.
        QSignalSpy progress(&worker, &DeleteDirectoryThread::flushProcess);
        QSignalSpy status(&worker, &DeleteDirectoryThread::delStatusSignal);
        worker.doTheDeleteAction();
        QDir::setCurrent(previous);
        // The worker and the spies end with this constructor, so their values are copied into the
        // members.
        for (const auto &args : progress)
            targets << args.at(0).toInt();
        for (const auto &args : status)
            outcomes << args.at(0).toBool();
    }
    // The progress values in the order they were emitted: 80, 90, 100 for a full run, a single 0
    // for a refused one.
    QList<int> targets;
    QList<bool> outcomes;
};

} // namespace

class tst_DeleteDirectoryThread : public QObject
{
    Q_OBJECT

private slots:
    void removesTheListsAndKeepsTheRest();
    void emptiedInstallationFolderGoes();
    void logSaysWhatBecameOfEachEntry();
    void refusedFolderDeletesNothing_data();
    void refusedFolderDeletesNothing();
};

void tst_DeleteDirectoryThread::removesTheListsAndKeepsTheRest()
{
    QTemporaryDir tmp;
    UninstallFixture fixture(tmp.path());
    fixture.build();

    const Run run(fixture);
    QCOMPARE(run.targets, (QList<int>{80, 90, 100}));
    // Comparing with a one-element list also proves that the outcome is signalled exactly once.
    QCOMPARE(run.outcomes, QList<bool>{true});
    // The user's file and plugin.ini are not the lists' to remove, so the
    // folder stays with them.
    QCOMPARE(fixture.uninstallFaults(), QStringList());
}

void tst_DeleteDirectoryThread::emptiedInstallationFolderGoes()
{
    QTemporaryDir tmp;
    UninstallFixture fixture(tmp.path());
    UninstallFixture::Options options;
    // Without these two files nothing outside the lists is left to hold the installation folder.
    options.userFile = false;
    options.pluginIni = false;
    fixture.build(options);

    const Run run(fixture);
    QCOMPARE(run.outcomes, QList<bool>{true});
    // The same options go to the check, so that it expects what was built.
    QCOMPARE(fixture.uninstallFaults(options), QStringList());
}

void tst_DeleteDirectoryThread::logSaysWhatBecameOfEachEntry()
{
    QTemporaryDir tmp;
    UninstallFixture fixture(tmp.path());
    fixture.build();
    // One listed folder and one listed file are removed beforehand, which gives the log an
    // "absent" case of each kind.
    QVERIFY(QDir(fixture.path(QStringLiteral("install/fonts"))).removeRecursively());
    QVERIFY(QFile::remove(fixture.path(QStringLiteral("install/vc_redist.x86.exe"))));
    // The expected lines use the canonical path, which differs from the fixture's own if the
    // temporary folder is reached through a link.
    const QString install = QDir(fixture.installFolder()).canonicalPath();

    // Must exist before the Run, since the uninstall is over once that is built.
    LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardAllButDebug);
    const Run run(fixture);
    QCOMPARE(run.outcomes, QList<bool>{true});
    const QStringList lines = log.lines();
    const QStringList expected = {
        QStringLiteral("folder \"%1/bin\" removed").arg(install),
        QStringLiteral("folder \"%1/fonts\" absent").arg(install),
        QStringLiteral("file \"%1/DeveruvUpdate\" removed").arg(install),
        QStringLiteral("file \"%1/vc_redist.x86.exe\" absent").arg(install),
        // The user's own file keeps it.
        QStringLiteral("installation folder \"%1\" kept").arg(install)};
    // Whole lines are matched, but their order is not checked.
    for (const QString &line : expected)
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\n--- log:\n") + log.text()));
    QCOMPARE(log.count(QStringLiteral(": true")), 0);
}

void tst_DeleteDirectoryThread::refusedFolderDeletesNothing_data()
{
    // "@" stands for the fixture's root.
    QTest::addColumn<QString>("uninstallString");
    QTest::addColumn<bool>("homeInstall");
    QTest::newRow("missing") << QString() << false;
    QTest::newRow("relative") << "install/DeveruvUninstall" << false;
    // Here the folder that holds the named file is the root of the file system.
    QTest::newRow("root") << "/DeveruvUninstall" << false;
    QTest::newRow("folder without the uninstaller") << "@/install/Gone" << false;
    QTest::newRow("windows path") << "C:\\Program Files (x86)\\Deveruv\\DeveruvUninstall.exe" << false;
    // The lists name common folders (bin, data, fonts): a home folder that
    // happens to hold them must never be taken for an installation.
    QTest::newRow("home folder") << "@/home/DeveruvUninstall" << true;
}

void tst_DeleteDirectoryThread::refusedFolderDeletesNothing()
{
    QFETCH(QString, uninstallString);
    QFETCH(bool, homeInstall);
    QTemporaryDir tmp;
    UninstallFixture fixture(tmp.path());
    fixture.build();
    if (homeInstall) {
        // Gives the home folder every name on both lists; mkpath makes a folder even for the names
        // that come from fileList.
        for (const QString &name : DeleteDirectoryThread::folderList() + DeleteDirectoryThread::fileList())
            QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("home/") + name)));
    }
    // Replaces in place: with the root /tmp/x, "@/home/DeveruvUninstall" becomes
    // "/tmp/x/home/DeveruvUninstall". Rows without "@" pass unchanged.
    fixture.setUninstallString(uninstallString.replace(QLatin1Char('@'), fixture.root()));
    // Taken after all the preparation, so that only the worker's own changes could show up as
    // differences.
    const auto before = fixture.snapshot();
    const auto entry = fixture.uninstallEntry();

    const Run run(fixture);
    QCOMPARE(run.targets, QList<int>{0});
    QCOMPARE(run.outcomes, QList<bool>{false});
    QCOMPARE(fixture.changedSince(before), QStringList());
    QCOMPARE(fixture.snapshot().size(), before.size());
    // A refused run must also leave the uninstall entry as it was.
    QCOMPARE(fixture.uninstallEntry(), entry);
}

LY_TEST_MAIN_CORE(tst_DeleteDirectoryThread)
#include "tst_DeleteDirectoryThread.moc"
