/*
 * Drives the updater's Task from download to result against a local fake server and a made-up
 * installation, without the window. init() builds a fresh app-data folder, registry file,
 * installation and package for each test or row. serve() puts a package and its ".sig" on the
 * server; run() then works through one update on a worker thread and gathers Task's signals into a
 * Run. Tests of refused or failed updates compare a snapshot() from before with one from after,
 * since such a run must leave the installation unchanged. From progress() on, the tests call
 * single functions directly and download nothing.
 */
#include "DeveruvUp/PackageSignature.h"
#include "DeveruvUp/Task.h"
#include "DeveruvUp/UpdateInfo.h"

#include "DownLoadManager.h"
#include "LYFakeHttpServer.h"
#include "LYFakeProcessLauncher.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"
#include "UpdaterKit.h"
#include "platform/LYRegistryStore.h"

#include <QDateTime>
#include <QDir>
#include <QSignalSpy>
#include <QThread>

#include <memory>

using namespace LYTest;
using namespace UpdaterTest;

// Lets the rows of archiveThatCannotBeUnpacked() carry lists of entries.
Q_DECLARE_METATYPE(QList<UpdaterTest::ZipEntry>)

namespace {

// Every file under folder with its content, for before/after comparisons.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // Names and contents are all that is recorded, so a changed mode or time goes unnoticed. The
    // map sorts by path, which makes the order of the folder listing irrelevant.
    QMap<QString, QByteArray> out;
    QDir dir(folder);
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo &e : dir.entryInfoList(filters)) {
        if (e.isDir() && !e.isSymLink()) {
            // Folders get a key of their own, ending in a slash, so that an empty folder created
            // or removed shows up in the comparison too.
            out.insert(e.fileName() + '/', QByteArray());
            const auto sub = snapshot(e.filePath());
            for (auto it = sub.begin(); it != sub.end(); ++it)
                out.insert(e.fileName() + '/' + it.key(), it.value());
        } else {
            out.insert(e.fileName(), readFile(e.filePath()));
        }
    }
    return out;
}

// What run() saw of one update. ok means nothing while finished is false, and both lists keep the
// order in which the signals came.
struct Run
{
    bool finished = false;
    bool ok = false;
    QList<int> targets;
    QStringList labels;
};

const QString Chinese = QString::fromUtf8("直播助手");

} // namespace

class tst_UpdateRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void archiveUnpackedOverInstallation();
    void refusedPackage_data();
    void refusedPackage();
    void failsBeforeDownloading_data();
    void failsBeforeDownloading();
    void installerCheckedAndStarted();
    void archiveThatCannotBeUnpacked_data();
    void archiveThatCannotBeUnpacked();
    void downloadFailure_data();
    void downloadFailure();
    void quitCutsTheRun();
    void packageWithoutLength();
    void oversizedSignatureIsCutOff_data();
    void oversizedSignatureIsCutOff();
    void progress_data();
    void progress();
    void addresses_data();
    void addresses();
    void installationRoot_data();
    void installationRoot();
    void updateInfo_data();
    void updateInfo();

private:
    Run run(const QString &path, Task *keep = nullptr);
    void serve(const QString &path, const QByteArray &package, const QByteArray &signature);
    // Where the tests expect Task to keep a download: the Deveruv folder inside the app-data
    // folder.
    QString packageFile(const QString &name) const { return m_appData->path() + "/Deveruv/" + name; }

    // Shared by all tests; init() clears its record of requests, but answers set by earlier tests
    // are not cleared there.
    LYFakeHttpServer m_server;
    SigningKey m_key;
    // Makes well-formed signatures that do not fit the public key set in init().
    SigningKey m_otherKey;
    std::unique_ptr<LYTempAppData> m_appData;
    std::unique_ptr<LYFakeProcessLauncher> m_launcher;
    QString m_install;
    QByteArray m_package;
};

// The server is started once for all tests. The key is checked here because with an unusable one
// the refusal tests would pass for the wrong reason.
void tst_UpdateRun::initTestCase()
{
    QVERIFY(m_server.listen());
    QVERIFY(PackageSignature::isUsableKey(m_key.publicPem()));
}

void tst_UpdateRun::init()
{
    m_appData = std::make_unique<LYTempAppData>();
    m_launcher = std::make_unique<LYFakeProcessLauncher>();
    // Set before makeInstallation(), so that whatever is recorded in the registry from here on
    // goes to a file in this test's own folder.
    qputenv("DEVERUV_REGISTRY", QFile::encodeName(m_appData->path() + "/registry.ini"));
    setPublicKey(m_key.publicPem());
    m_install = m_appData->path() + "/Program Files/Deveruv";
    makeInstallation(m_install);
    writeFile(m_install + "/data/readonly.txt", "old");
    // Leaves the file readable by its owner only; the package holds a new version of it, which has
    // to replace it all the same.
    QFile::setPermissions(m_install + "/data/readonly.txt", QFileDevice::ReadOwner);
    // Tests count requests from zero, and the server outlives the single test.
    m_server.clearRequests();
    // 0x7755 is in Qt's hexadecimal flags, with one digit each for owner, current user, group and
    // others; as a Unix mode it is 0755.
    m_package = makeZip({{"bin/Deveruv", "#!/bin/sh\npwd > started-new\n", QFileDevice::Permissions(0x7755)},
                         {Chinese + "/", {}},
                         {Chinese + "/" + Chinese + ".txt", "notes"},
                         {"data/readonly.txt", "new"},
                         {"data/big.bin", QByteArray(300000, 'b')}});
}

// Frees the old folder before init() makes the next one; an assignment alone would build the new
// one while the old one still exists.
void tst_UpdateRun::cleanup()
{
    m_appData.reset();
}

void tst_UpdateRun::serve(const QString &path, const QByteArray &package, const QByteArray &signature)
{
    m_server.setAnswer(path, LYHttpAnswer::make(200, package, "application/octet-stream"));
    // Null and empty differ here: a null signature is answered with 404, while an empty but
    // non-null one is served as a file of no bytes.
    if (signature.isNull())
        m_server.setAnswer(path + ".sig", LYHttpAnswer::make(404, "no"));
    else
        m_server.setAnswer(path + ".sig", LYHttpAnswer::make(200, signature, "application/octet-stream"));
}

// Runs one update of the address on a worker thread, as the window does.
Run tst_UpdateRun::run(const QString &url, Task *given)
{
    Run out;
    QThread thread;
    // A Task passed in belongs to this function from here on: it moves to the worker thread and is
    // deleted when that thread finishes, so the caller must not use it afterwards.
    Task *task = given ? given : new Task(m_launcher.get());
    task->setKind(Task::packageKind(url));
    task->setDownloadUrl(url);
    // Done after the setters, which therefore run while the task still belongs to this thread.
    task->moveToThread(&thread);
    // Lives in the test's thread, so the signals are queued and the lambdas run here. Without it
    // as context they would run on the worker thread and write to out while this thread reads it.
    QObject receiver;
    connect(&thread, &QThread::started, task, &Task::doWork);
    connect(&thread, &QThread::finished, task, &QObject::deleteLater);
    connect(task, &Task::flushProcess, &receiver, [&out](int v) { out.targets << v; });
    connect(task, &Task::flushLabel, &receiver, [&out](QString l) { out.labels << l; });
    connect(task, &Task::taskReslut, &receiver, [&out](bool ok) {
        out.ok = ok;
        out.finished = true;
    });
    thread.start();
    // The signals come from one thread and arrive in the order they were sent, so all targets and
    // labels emitted before taskReslut are in out by now. If the wait runs out, finished stays
    // false.
    out.finished = waitFor([&] { return out.finished; }) && out.finished;
    thread.quit();
    // Destroying a QThread that still runs aborts the program, so its end is awaited before it
    // goes out of scope.
    thread.wait(60000);
    return out;
}

void tst_UpdateRun::archiveUnpackedOverInstallation()
{
    serve("/pkg/update.zip", m_package, m_key.sign(m_package));
    // Seconds since midnight of 1 January 1970 in local time, the base used for the "_" value
    // checked below. At UTC+8 this is 28800 more than Unix time.
    const qint64 before = QDateTime(QDate(1970, 1, 1), QTime(0, 0)).secsTo(QDateTime::currentDateTime());
    const Run r = run(m_server.urlText("/pkg/update.zip"));
    QVERIFY(r.finished);
    QVERIFY(r.ok);

    QCOMPARE(readFile(m_install + "/bin/Deveruv"), QByteArray("#!/bin/sh\npwd > started-new\n"));
    // The execute bit comes from the mode stored in the package.
    QVERIFY(QFileInfo(m_install + "/bin/Deveruv").isExecutable());
    QCOMPARE(readFile(m_install + '/' + Chinese + '/' + Chinese + ".txt"), QByteArray("notes"));
    QCOMPARE(readFile(m_install + "/data/readonly.txt"), QByteArray("new"));
    QCOMPARE(readFile(packageFile("update.zip")), m_package); // kept after the run

    // The bar's targets: 3 first, at most 99 until the package was used, then 100.
    QVERIFY(r.targets.size() >= 2);
    QCOMPARE(r.targets.first(), 3);
    QCOMPARE(r.targets.last(), 100);
    // Leaves out the last target, the 100 checked above.
    for (int i = 0; i + 1 < r.targets.size(); ++i)
        QVERIFY(r.targets.at(i) >= 3 && r.targets.at(i) <= 99);
    QCOMPARE(r.labels.last(), QString("100"));

    const QList<LYHttpRequest> requests = m_server.requests();
    // One request for the package and one for its signature, in that order; a repeated download
    // would show here.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).path, QString("/pkg/update.zip"));
    QCOMPARE(requests.at(0).header("Range"), QByteArray("bytes=0-"));
    const qint64 buster = requests.at(0).queryItems().queryItemValue("_").toLongLong();
    // The upper limit allows ten minutes between taking the time above and the request.
    QVERIFY2(buster >= before && buster <= before + 600, requests.at(0).query.toUtf8());
    QCOMPARE(requests.at(1).path, QString("/pkg/update.zip.sig"));
    QCOMPARE(m_launcher->startCount(), 0); // the restart is the window's
}

void tst_UpdateRun::refusedPackage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("change"); // 0 none, 1 one byte of the package changed after signing
    QTest::addColumn<int>("signature"); // 0 right key, 1 other key, 2 none (404), 3 too long, 4 empty
    QTest::newRow("one byte changed") << "/update.zip" << 1 << 0;
    QTest::newRow("another key's signature") << "/update.zip" << 0 << 1;
    QTest::newRow("no signature") << "/update.zip" << 0 << 2;
    QTest::newRow("signature too long") << "/update.zip" << 0 << 3;
    QTest::newRow("empty signature") << "/update.zip" << 0 << 4;
    // The installer rows show that a badly signed program is not started; for these the start
    // count is the check that matters.
    QTest::newRow("installer, another key's signature") << "/setup.exe" << 0 << 1;
    QTest::newRow("installer, one byte changed") << "/setup.exe" << 1 << 0;
}

void tst_UpdateRun::refusedPackage()
{
    QFETCH(QString, path);
    QFETCH(int, change);
    QFETCH(int, signature);
    QByteArray served = m_package;
    // The signature is always made over the unchanged package, so a byte altered below no longer
    // fits it.
    QByteArray sig = signature == 1 ? m_otherKey.sign(m_package) : m_key.sign(m_package);
    if (change)
        served[served.size() / 2] = char(served.at(served.size() / 2) ^ 0x01);
    // Null makes serve() answer 404. The added byte in the next case makes a 64-byte signature 65
    // bytes long, and QByteArray("") is empty without being null, so it is served as an empty
    // file.
    if (signature == 2)
        sig = QByteArray();
    else if (signature == 3)
        sig += 'x';
    else if (signature == 4)
        sig = QByteArray("");
    serve(path, served, sig);
    const auto before = snapshot(m_install);

    const Run r = run(m_server.urlText(path));
    QVERIFY(r.finished);
    QVERIFY(!r.ok);
    QVERIFY(!r.targets.contains(100));
    QCOMPARE(snapshot(m_install), before);
    QCOMPARE(m_launcher->startCount(), 0);
    // Drops the leading slash: "/update.zip" is stored as "update.zip".
    const QString name = path.mid(1);
    // Neither file may stay, so that a refused package cannot be picked up later.
    QVERIFY(!QFile::exists(packageFile(name)));
    QVERIFY(!QFile::exists(packageFile(name + ".sig")));
}

void tst_UpdateRun::failsBeforeDownloading_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("deveruvPath"); // "-": as installed; "@": the app-data folder
    QTest::addColumn<int>("key");             // 0 Ed25519, 1 none, 2 not a signing key, 3 not a key
    // The kind is taken from the exact ending of the address, so ".EXE", ".Zip" and ".zip?x=1" are
    // none of the known kinds and are not fetched.
    QTest::newRow("upper-case EXE") << "/setup.EXE" << "-" << 0;
    QTest::newRow("mixed-case Zip") << "/update.Zip" << "-" << 0;
    QTest::newRow("query after the name") << "/update.zip?x=1" << "-" << 0;
    QTest::newRow("no address") << "" << "-" << 0;
    QTest::newRow("archive without DeveruvPath") << "/update.zip" << "" << 0;
    QTest::newRow("relative DeveruvPath") << "/update.zip" << "bin/Deveruv" << 0;
    // "robin/" ends in "bin/", but only a folder named exactly bin counts. The test creates this
    // folder, so a missing folder cannot be the reason for the refusal.
    QTest::newRow("DeveruvPath without a bin folder") << "/update.zip" << "@/robin/Deveruv" << 0;
    QTest::newRow("installation folder missing") << "/update.zip" << "@/gone/bin/Deveruv" << 0;
    QTest::newRow("no public key") << "/update.zip" << "-" << 1;
    QTest::newRow("installer, no public key") << "/setup.exe" << "-" << 1;
    // A well-formed key of a type that cannot sign, unlike the next row's text, which holds no
    // key.
    QTest::newRow("key that signs nothing") << "/update.zip" << "-" << 2;
    QTest::newRow("key text that is no key") << "/update.zip" << "-" << 3;
}

void tst_UpdateRun::failsBeforeDownloading()
{
    QFETCH(QString, path);
    QFETCH(QString, deveruvPath);
    QFETCH(int, key);
    // "-" keeps the path set up by init(); any other value, the empty one included, overwrites it.
    if (deveruvPath != "-") {
        deveruvPath.replace("@", m_appData->path());
        QDir().mkpath(m_appData->path() + "/robin");
        Rara::LYRegistryStore(Rara::LYRegistryStore::uninstallKey()).setValue("DeveruvPath", deveruvPath);
    }
    const SigningKey exchangeKey(false);
    // In the order of the numbers in the key column.
    const QByteArray keys[] = {m_key.publicPem(), QByteArray(), exchangeKey.publicPem(),
                               "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"};
    setPublicKey(keys[key]);
    // Both addresses would deliver a correctly signed package, so only a check made before the
    // download can fail these runs.
    serve("/update.zip", m_package, m_key.sign(m_package));
    serve("/setup.exe", m_package, m_key.sign(m_package));
    // Covers the whole app-data folder and not just the installation, so a package or partial file
    // left there is noticed too.
    const auto before = snapshot(m_appData->path());

    const Run r = run(path.isEmpty() ? QString() : m_server.urlText(path));
    QVERIFY(r.finished);
    QVERIFY(!r.ok);
    QCOMPARE(m_server.requestCount(), 0);
    QCOMPARE(snapshot(m_appData->path()), before);
}

void tst_UpdateRun::installerCheckedAndStarted()
{
    // The body is the zip package again: the address alone makes it an installer.
    serve("/dl/setup.exe", m_package, m_key.sign(m_package));
    Rara::LYRegistryStore(Rara::LYRegistryStore::uninstallKey()).setValue("DeveruvPath", QString()); // not needed
    const auto before = snapshot(m_install);
    const Run r = run(m_server.urlText("/dl/setup.exe"));
    QVERIFY(r.finished);
    QVERIFY(r.ok);
    QCOMPARE(r.targets.last(), 100);
    QCOMPARE(m_launcher->startCount(), 1);
    const auto start = m_launcher->starts().first();
    QCOMPARE(start.program, packageFile("setup.exe"));
    QCOMPARE(start.arguments, QStringList());
    // A downloaded file has no execute bit of its own; it has to be set before the start.
    QVERIFY(QFileInfo(start.program).isExecutable());
    QCOMPARE(readFile(start.program), m_package);
    // Changing the installation is left to the started program.
    QCOMPARE(snapshot(m_install), before);
}

void tst_UpdateRun::archiveThatCannotBeUnpacked_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    // The good entry comes first, so a half-done extraction would leave bin/ok.txt behind.
    QTest::newRow("parent step") << QList<ZipEntry>{{"bin/ok.txt", "ok"}, {"../x", "escaped"}};
    QTest::newRow("absolute name") << QList<ZipEntry>{{"bin/ok.txt", "ok"}, {"/tmp/x", "escaped"}};
    QTest::newRow("no entries") << QList<ZipEntry>{};
}

void tst_UpdateRun::archiveThatCannotBeUnpacked()
{
    // Signed, so only the extraction can refuse it: the run fails.
    QFETCH(QList<ZipEntry>, entries);
    const QByteArray package = makeZip(entries);
    serve("/update.zip", package, m_key.sign(package));
    // Taken one folder above the installation, because "../x" from there would land in Program
    // Files.
    const auto before = snapshot(m_appData->path() + "/Program Files");
    const Run r = run(m_server.urlText("/update.zip"));
    QVERIFY(r.finished);
    QVERIFY(!r.ok);
    QVERIFY(!r.targets.contains(100));
    QCOMPARE(snapshot(m_appData->path() + "/Program Files"), before);
    QVERIFY(!QFile::exists(m_install + "/../x"));
    // Not kept for a later try, as a badly signed package is not.
    QVERIFY(!QFile::exists(packageFile("update.zip")));
    QVERIFY(!QFile::exists(packageFile("update.zip.sig")));
}

void tst_UpdateRun::downloadFailure_data()
{
    QTest::addColumn<LYHttpAnswer>("answer");
    QTest::newRow("not found") << LYHttpAnswer::make(404, "gone");
    QTest::newRow("server error") << LYHttpAnswer::make(500, "oops");
    QTest::newRow("connection closed") << LYHttpAnswer::close();
}

// Each answer fails the package itself. The request loop allows the package to be asked for again,
// but not its signature.
void tst_UpdateRun::downloadFailure()
{
    QFETCH(LYHttpAnswer, answer);
    m_server.setAnswer("/update.zip", answer);
    const auto before = snapshot(m_install);
    const Run r = run(m_server.urlText("/update.zip"));
    QVERIFY(r.finished);
    QVERIFY(!r.ok);
    for (const LYHttpRequest &request : m_server.requests())
        QCOMPARE(request.path, QString("/update.zip")); // no signature is fetched for nothing
    QCOMPARE(snapshot(m_install), before);
    QVERIFY(!QFile::exists(packageFile("update.zip")));
    // "_tmp" marks the file a download is written to until it is complete.
    QVERIFY(!QFile::exists(packageFile("update.zip_tmp")));
}

void tst_UpdateRun::quitCutsTheRun()
{
    // The window's close button quits the worker thread mid-download.
    m_server.setAnswer("/update.zip", LYHttpAnswer::stall());
    Run out;
    QThread thread;
    // Set up by hand and not through run(), which waits for the result before it quits the thread.
    auto *task = new Task(m_launcher.get());
    task->setKind(Task::Kind::Archive);
    task->setDownloadUrl(m_server.urlText("/update.zip"));
    task->moveToThread(&thread);
    QObject receiver;
    connect(&thread, &QThread::started, task, &Task::doWork);
    connect(&thread, &QThread::finished, task, &QObject::deleteLater);
    connect(task, &Task::taskReslut, &receiver, [&out](bool ok) {
        out.ok = ok;
        out.finished = true;
    });
    const auto before = snapshot(m_install);
    thread.start();
    // Waits for the request, so that the quit hits a download under way and not one that has yet
    // to start.
    QVERIFY(waitFor([&] { return m_server.requestCount() == 1; }));
    thread.quit();
    // The server never finishes its answer, so the thread ends in time only if the quit itself
    // stops the download.
    QVERIFY(thread.wait(60000));
    // The result is queued for this thread and can be delivered even after the worker thread has
    // ended.
    QVERIFY(waitFor([&] { return out.finished; }));
    QVERIFY(!out.ok);
    QCOMPARE(snapshot(m_install), before);
    QVERIFY(!QFile::exists(packageFile("update.zip_tmp")));
}

void tst_UpdateRun::packageWithoutLength()
{
    // No length is announced: no percentage is reported while it arrives.
    m_server.setAnswer("/update.zip", LYHttpAnswer::makeChunked(200, m_package, 64));
    m_server.setAnswer("/update.zip.sig", LYHttpAnswer::make(200, m_key.sign(m_package)));
    const Run r = run(m_server.urlText("/update.zip"));
    QVERIFY(r.finished);
    QVERIFY(r.ok);
    QCOMPARE(r.targets.first(), 3);
    QCOMPARE(r.targets.last(), 100);
    // Only the fixed steps remain: 3 at the start, 99 for the final report of 100 percent less
    // one, and 100 once the package was used.
    for (const int target : r.targets)
        QVERIFY2(target == 3 || target == 99 || target == 100, qPrintable(QString::number(target)));
    for (const QString &label : r.labels)
        QCOMPARE(label, QString("100")); // Qt's own final report, once the length is known
}

void tst_UpdateRun::oversizedSignatureIsCutOff_data()
{
    // A signature is 64 bytes; this one is 1 MiB, of which the server sends
    // 8 KiB and then nothing more, so only a download stopped at the bound
    // ends before the stall time-out of ten minutes.
    QTest::addColumn<bool>("lengthAnnounced");
    QTest::newRow("length announced") << true;
    QTest::newRow("no length announced") << false;
}

void tst_UpdateRun::oversizedSignatureIsCutOff()
{
    // An announced length can be judged before the body arrives; without one, the bytes have to be
    // counted as they come in.
    QFETCH(bool, lengthAnnounced);
    setLimit("download.stallTimeoutMs", 600000);
    const QByteArray huge(1 << 20, 's');
    LYHttpAnswer signature = lengthAnnounced ? LYHttpAnswer::make(200, huge, "application/octet-stream")
                                             : LYHttpAnswer::makeChunked(200, huge, 1024, "application/octet-stream");
    signature.cutAfter = 8192;
    signature.stallWhenCut = true;
    // The package is whole and arrives without trouble, so the signature alone decides the
    // outcome.
    m_server.setAnswer("/update.zip", LYHttpAnswer::make(200, m_package, "application/octet-stream"));
    m_server.setAnswer("/update.zip.sig", signature);
    const auto before = snapshot(m_install);

    const Run r = run(m_server.urlText("/update.zip"));
    QVERIFY(r.finished);
    QVERIFY(!r.ok);
    QCOMPARE(snapshot(m_install), before);
    // The complete package has to go as well, not only the partial signature.
    for (const char *name : {"update.zip", "update.zip.sig", "update.zip_tmp", "update.zip.sig_tmp"})
        QVERIFY2(!QFile::exists(packageFile(name)), name);
}

// The label is the percentage, rounded down and at most 100; the target is one less, but at least
// 3. So 999 of 1000 gives 99 and 98, while 3 of 100 gives 3 and, instead of 2, again 3.
void tst_UpdateRun::progress_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("label"); // empty: nothing is reported
    QTest::addColumn<int>("target");
    QTest::newRow("start") << qint64(0) << qint64(100) << "0" << 3;
    QTest::newRow("3 %") << qint64(3) << qint64(100) << "3" << 3;
    QTest::newRow("4 %") << qint64(4) << qint64(100) << "4" << 3;
    QTest::newRow("5 %") << qint64(5) << qint64(100) << "5" << 4;
    QTest::newRow("truncated") << qint64(999) << qint64(1000) << "99" << 98;
    QTest::newRow("all") << qint64(100) << qint64(100) << "100" << 99;
    QTest::newRow("more than announced") << qint64(150) << qint64(100) << "100" << 99;
    // 2^40 of 2^41 bytes is 50 percent; neither count fits into 32 bits.
    QTest::newRow("large file") << (qint64(1) << 40) << (qint64(1) << 41) << "50" << 49;
    // Nothing may be reported here, since a percentage would need a division by zero; Qt passes
    // -1, as in the next row, when the length is unknown.
    QTest::newRow("total 0") << qint64(10) << qint64(0) << "" << 0;
    QTest::newRow("no length sent") << qint64(10) << qint64(-1) << "" << 0;
}

void tst_UpdateRun::progress()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(QString, label);
    QFETCH(int, target);
    // Used without a thread: the slot is called directly and the spies see the signals at once.
    Task task(m_launcher.get());
    QSignalSpy labels(&task, &Task::flushLabel);
    QSignalSpy targets(&task, &Task::flushProcess);
    task.onDownloadProcess(received, total);
    // The target column is not looked at in these rows; both signals must stay silent.
    if (label.isEmpty()) {
        QCOMPARE(labels.size(), 0);
        QCOMPARE(targets.size(), 0);
    } else {
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first().toString(), label);
        QCOMPARE(targets.size(), 1);
        QCOMPARE(targets.first().first().toInt(), target);
    }
}

// The kind goes by the end of the whole address, query included, so "p.zip?x=1" is unknown while
// "get?f=a.zip" is an archive. The file name is the last part of the path, with a query joined on
// by "_". An empty busted column skips that check.
void tst_UpdateRun::addresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("busted"); // with n = 42
    QTest::newRow("archive") << "http://h/pln/update/a.zip" << int(Task::Kind::Archive) << "a.zip"
                             << "http://h/pln/update/a.zip?_=42";
    QTest::newRow("installer") << "https://h:8443/setup.exe" << int(Task::Kind::Installer) << "setup.exe"
                               << "https://h:8443/setup.exe?_=42";
    QTest::newRow("query joined with &") << "http://h/p.zip?x=1" << int(Task::Kind::Unknown) << "p.zip_x=1"
                                         << "http://h/p.zip?x=1&_=42";
    QTest::newRow("kind from a query") << "http://h/get?f=a.zip" << int(Task::Kind::Archive) << "get_f=a.zip"
                                       << "http://h/get?f=a.zip&_=42";
    QTest::newRow("case matters") << "http://h/SETUP.EXE" << int(Task::Kind::Unknown) << "SETUP.EXE"
                                  << "http://h/SETUP.EXE?_=42";
    // Each of the characters < > | : * and the double quote turns into one underscore.
    QTest::newRow("unsafe file name") << "http://h/a?b=<c>|d:e*\"f\".zip" << int(Task::Kind::Archive)
                                      << "a_b=_c__d_e__f_.zip" << "";
    // Used as it is, ".." would name the parent of the download folder.
    QTest::newRow("dot dot") << "http://h/a/.." << int(Task::Kind::Unknown) << "_" << "";
}

void tst_UpdateRun::addresses()
{
    QFETCH(QString, url);
    QFETCH(int, kind);
    QFETCH(QString, file);
    QFETCH(QString, busted);
    QCOMPARE(int(Task::packageKind(url)), kind);
    QCOMPARE(Task::localFileName(url), file);
    QCOMPARE(Task::signatureAddress(url), url + ".sig");
    if (!busted.isEmpty())
        QCOMPARE(Rara::DownLoadManager::cacheBusted(url, 42), busted);
}

// The root is all that comes before the last folder named bin, with forward slashes and one at the
// end. Without such a folder it is empty, which makes an archive update fail before it downloads.
void tst_UpdateRun::installationRoot_data()
{
    QTest::addColumn<QString>("deveruvPath");
    QTest::addColumn<QString>("root");
    QTest::newRow("windows path") << "C:\\Program Files (x86)\\Deveruv\\bin\\32bit\\Deveruv.exe"
                                  << "C:/Program Files (x86)/Deveruv/";
    QTest::newRow("linux path") << "/opt/Deveruv/bin/Deveruv" << "/opt/Deveruv/";
    QTest::newRow("last bin folder") << "/opt/bin/Deveruv/bin/Deveruv" << "/opt/bin/Deveruv/";
    QTest::newRow("bin inside a name") << "/home/robin/Deveruv" << "";
    QTest::newRow("no bin") << "/opt/Deveruv/Deveruv" << "";
    QTest::newRow("empty") << "" << "";
}

void tst_UpdateRun::installationRoot()
{
    QFETCH(QString, deveruvPath);
    QFETCH(QString, root);
    QCOMPARE(Task::installationRoot(deveruvPath), root);
}

// Content that cannot be used gives four empty texts and no error, so a caller has to check the
// fields themselves.
void tst_UpdateRun::updateInfo_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QStringList>("expected"); // built, url, version, info
    QTest::newRow("all keys") << QByteArray(R"({"built":"beta","url":"http://h/a.zip","version":"2.1","info":"新功能"})")
                              << QStringList({"beta", "http://h/a.zip", "2.1", QString::fromUtf8("新功能")});
    QTest::newRow("no file") << QByteArray() << QStringList({"", "", "", ""});
    QTest::newRow("not JSON") << QByteArray("url=http://h/a.zip") << QStringList({"", "", "", ""});
    QTest::newRow("an array") << QByteArray(R"(["http://h/a.zip"])") << QStringList({"", "", "", ""});
    // A value of the wrong type empties its own field only; the url beside it is still read.
    QTest::newRow("numbers are no text") << QByteArray(R"({"version":2.1,"url":"u"})") << QStringList({"", "u", "", ""});
    // The length is given because the text would otherwise end at its first NUL. The 34 bytes are
    // 25 of JSON, the NUL, 7 of garbage and the literal's own closing NUL.
    QTest::newRow("ends at a NUL") << QByteArray(R"({"url":"u","version":"1"})" "\0garbage", 34)
                                   << QStringList({"", "u", "1", ""});
}

void tst_UpdateRun::updateInfo()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    // Null means that no file is written, and init() has made a new app-data folder, so read()
    // finds none.
    if (!content.isNull())
        writeUpdateInfo(content);
    const UpdateInfo info = UpdateInfo::read();
    QCOMPARE(QStringList({info.built, info.url, info.version, info.info}), expected);
}

LY_TEST_MAIN(tst_UpdateRun)
#include "tst_UpdateRun.moc"
