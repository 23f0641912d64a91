/*
 * Tests the updater's window, failure dialog and controller inside the test process, with a local
 * HTTP server for the downloads and a fake launcher that records program starts. Most run tests
 * set the server's answers, call start(), wait until the window hides or the dialog appears, and
 * then check the files, the uninstall entry and the launcher. The form, parameter, bar and
 * dragging tests build their own objects and begin no run. init() gives each test a new folder,
 * registry file and installation, while the server and the signing key serve the whole class.
 */
#include "DeveruvUp/FailDialog.h"
#include "DeveruvUp/Init.h"
#include "DeveruvUp/LyvpelUpdate.h"

#include "LYFakeHttpServer.h"
#include "LYFakeProcessLauncher.h"
#include "LYLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"
#include "UpdaterKit.h"
#include "platform/LYRegistryStore.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextEdit>

#include <memory>

using namespace LYTest;
using namespace UpdaterTest;

namespace {

// Builds a new store object on each call, so no test keeps one across the change of registry path
// in init().
Rara::LYRegistryStore uninstallEntry()
{
    return Rara::LYRegistryStore(Rara::LYRegistryStore::uninstallKey());
}

} // namespace

class tst_UpdaterWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void runParameters_data();
    void runParameters();
    void barFollowsTargetOneStepPerTick();
    void archiveRunFinishesAfterTheBarReaches100();
    void refusedPackageShowsTheFailureDialog_data();
    void refusedPackageShowsTheFailureDialog();
    void brokenDownloadShowsTheFailureDialog_data();
    void brokenDownloadShowsTheFailureDialog();
    void installerRunRestartsNothing();
    void closeButtonAbandonsTheRun();
    void dragging_data();
    void dragging();

private:
    // Builds the controller for a package served at path and starts the run.
    void start(const QString &path, const QByteArray &version = "2.0", const QByteArray &built = "beta");
    // Usable only after start(), since m_init is null until then.
    QProgressBar *bar() const { return m_init->window()->findChild<QProgressBar *>("progressBar"); }

    LYFakeHttpServer m_server;
    SigningKey m_key;
    std::unique_ptr<LYTempAppData> m_appData;
    std::unique_ptr<LYFakeProcessLauncher> m_launcher;
    // Declared after m_launcher, so it is destroyed first: the controller was given a plain
    // pointer to the launcher.
    std::unique_ptr<Init> m_init;
    // The values valueChanged reported since start(), in order; the initial 0 is not among them.
    QList<int> m_barValues;
    QString m_home; // holds the app-data folder "Roaming"
    QString m_program;
    QByteArray m_package;
};

void tst_UpdaterWindow::initTestCase()
{
    QVERIFY(m_server.listen());
    // Tests close the only visible window and go on; otherwise Qt could quit the application at
    // that point.
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_UpdaterWindow::init()
{
    m_appData = std::make_unique<LYTempAppData>();
    // The app-data folder one level down, so that the browser folder named
    // from it ("<app-data>/../Local/...") lies in the test's folder too.
    m_home = m_appData->path();
    qputenv("APPDATA", QFile::encodeName(m_home + "/Roaming"));
    m_launcher = std::make_unique<LYFakeProcessLauncher>();
    qputenv("DEVERUV_REGISTRY", QFile::encodeName(m_home + "/registry.ini"));
    // The helpers from here on resolve their paths from the environment, so both variables have to
    // be set by now.
    setPublicKey(m_key.publicPem());
    m_program = makeInstallation(m_home + "/inst");
    uninstallEntry().setValue("DisplayVersion", "1.0");
    m_package = makeZip({{"bin/new.txt", "new"}});
    m_barValues.clear();
    // The server outlives each test. Requests left from an earlier one would upset the count in
    // closeButtonAbandonsTheRun() and the path checks in brokenDownloadShowsTheFailureDialog().
    // Answers are not cleared, so a test sets the ones it relies on.
    m_server.clearRequests();
}

void tst_UpdaterWindow::cleanup()
{
    // The controller goes first because its destruction waits for the worker, which may still be
    // using files in the folder that m_appData stands for.
    m_init.reset();
    m_appData.reset();
}

void tst_UpdaterWindow::start(const QString &path, const QByteArray &version, const QByteArray &built)
{
    // The pieces join into one JSON object, such as
    // {"url":"<server>/update.zip","version":"2.0","built":"beta","info":"notes"}. The values are
    // inserted without escaping, so they must hold no quotes or backslashes.
    writeUpdateInfo(R"({"url":")" + m_server.urlText(path).toUtf8() + R"(","version":")" + version
                    + R"(","built":")" + built + R"(","info":"notes"})");
    m_init = std::make_unique<Init>(m_launcher.get());
    m_init->window()->setTickInterval(1);
    // Connected before the run begins, so that the first step of the bar is recorded too.
    connect(bar(), &QProgressBar::valueChanged, this, [this](int v) { m_barValues << v; });
    m_init->initLyvpel();
}

void tst_UpdaterWindow::form()
{
    // Without initLyvpel() the widgets still show what they were built with, which is what this
    // test compares.
    Init init(m_launcher.get());
    LyvpelUpdate *w = init.window();
    QCOMPARE(w->objectName(), QString("LyvpelUpdate"));
    QCOMPARE(w->windowTitle(), QString::fromUtf8("Deveruv更新"));
    QCOMPARE(w->size(), QSize(770, 510));
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(w->testAttribute(Qt::WA_TranslucentBackground));
    const QStringList names = {"groupBox", "widget", "label_2", "label_version", "pushButton_close", "layoutWidget",
                               "textEdit", "stackedWidget", "page", "label", "progressBar"};
    for (const QString &name : names)
        QVERIFY2(w->findChild<QWidget *>(name), qPrintable(name));
    auto *notes = w->findChild<QTextEdit *>("textEdit");
    QCOMPARE(notes->toPlainText(), QString::fromUtf8("\n\n\n\n 正在下载最新版..."));
    QCOMPARE(notes->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w->findChild<QLabel *>("label")->text(), QString("0%"));
    QCOMPARE(w->findChild<QLabel *>("label_version")->text(), QString("Deveruv V "));
    auto *progress = w->findChild<QProgressBar *>("progressBar");
    QCOMPARE(progress->value(), 0);
    QCOMPARE(progress->maximum(), 100);
    QVERIFY(!progress->isTextVisible());
    QCOMPARE(w->findChild<QStackedWidget *>("stackedWidget")->currentIndex(), 0);

    FailDialog *d = init.failDialog();
    QCOMPARE(d->parentWidget(), w);
    QCOMPARE(d->windowTitle(), QString::fromUtf8("提示"));
    QCOMPARE(d->size(), QSize(400, 220));
    // The mask leaves other flags free. Qt::Window matters because a widget with a parent would
    // otherwise be drawn inside it instead of as a window of its own.
    QCOMPARE(d->windowFlags() & (Qt::Window | Qt::FramelessWindowHint), Qt::Window | Qt::FramelessWindowHint);
    QCOMPARE(d->windowModality(), Qt::WindowModal);
    QCOMPARE(d->findChild<QLabel *>("middleText")->text(), QString::fromUtf8("不好意思，网络出现问题，更新失败！"));
    QCOMPARE(d->findChild<QPushButton *>("pushButton_close")->text(), QString::fromUtf8("下次再试"));
    for (const char *name : {"widget_appHead", "label_icon", "label_appName", "pushButton_closeWin", "widget_layout"})
        QVERIFY2(d->findChild<QWidget *>(name), name);
}

void tst_UpdaterWindow::runParameters_data()
{
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("shown");
    // If the notes were taken as HTML, toPlainText() would return them without the tags and this
    // row would fail.
    QTest::newRow("notes") << QString::fromUtf8("修复了问题\n<b>not markup</b>")
                           << QString::fromUtf8("修复了问题\n<b>not markup</b>");
    QTest::newRow("no notes keep the downloading line") << QString() << QString::fromUtf8("\n\n\n\n 正在下载最新版...");
}

void tst_UpdaterWindow::runParameters()
{
    QFETCH(QString, info);
    QFETCH(QString, shown);
    LyvpelUpdate w(m_launcher.get());
    w.setUpdataParam("beta", "http://127.0.0.1:1/a.zip", "3.4.5", info);
    QCOMPARE(w.findChild<QLabel *>("label_version")->text(), QString("Deveruv V 3.4.5"));
    QCOMPARE(w.findChild<QTextEdit *>("textEdit")->toPlainText(), shown);
}

// Calls the timer's slot by hand, so the number of ticks is exact. With the target at 5, three
// ticks bring the bar to 2, so one of them does not move it; ten more stop it at 5. Raising the
// target to 7 lets the next tick show 6, not jump to 7.
void tst_UpdaterWindow::barFollowsTargetOneStepPerTick()
{
    LyvpelUpdate w(m_launcher.get()); // never shown: no run, no timer
    auto *progress = w.findChild<QProgressBar *>("progressBar");
    auto *label = w.findChild<QLabel *>("label");
    w.flushProcessSlots(5);
    w.flushLabelSlots("100"); // the label runs ahead of the bar
    QCOMPARE(label->text(), QString("100%"));
    for (int i = 0; i < 3; ++i)
        w.timeOutSlots();
    QCOMPARE(progress->value(), 2);
    for (int i = 0; i < 10; ++i)
        w.timeOutSlots();
    QCOMPARE(progress->value(), 5); // never ahead of the target
    w.flushProcessSlots(7);
    w.timeOutSlots();
    QCOMPARE(progress->value(), 6);
    QVERIFY(!uninstallEntry().contains("DisplayVersionType")); // no finishing below 100
}

void tst_UpdaterWindow::archiveRunFinishesAfterTheBarReaches100()
{
    const QString appData = m_home + "/Roaming";
    // Each folder that has to go gets a neighbour keep.txt that has to stay, so a removal that
    // reaches too far is noticed as well.
    writeFile(m_home + "/Local/Deveruv32/Cookies", "c");
    writeFile(m_home + "/Local/keep.txt", "k");
    writeFile(appData + "/Deveruv/plugin_config/lyvad-browser/Cache/data", "d");
    writeFile(appData + "/Deveruv/plugin_config/keep.txt", "k");
    writeFile(appData + "/Deveruv/Guidance", "g");
    m_server.setAnswer("/update.zip", LYHttpAnswer::make(200, m_package));
    m_server.setAnswer("/update.zip.sig", LYHttpAnswer::make(200, m_key.sign(m_package)));

    // Capturing starts before the run so that no line of it is missed.
    LYLogCapture log(LYLogCapture::ForwardAllButDebug);
    start("/update.zip");
    LyvpelUpdate *w = m_init->window();
    QVERIFY(w->isVisible());
    // The hidden window is the sign that the run is over; the checks below do not wait again, so
    // all the finishing work must be done by then.
    QVERIFY(waitFor([&] { return !w->isVisible(); }));
    // The log says what the numbers are.
    const QRegularExpression bareNumber("^\\s*\\d+\\s*$");
    for (const QString &line : log.lines())
        QVERIFY2(!bareNumber.match(line).hasMatch(), qPrintable(line));
    QCOMPARE(log.count("LyvpelUpdate: progress bar full, finishing the update"), 1);

    QList<int> expected;
    // The bar starts at 0 and valueChanged fires only on a change, so the list begins with 1. A
    // skipped step, such as 4 followed by 6, or a step back would make the lists differ.
    for (int v = 1; v <= 100; ++v)
        expected << v; // one unit per tick, up to 100, before the window closed
    QCOMPARE(m_barValues, expected);
    QVERIFY(!m_init->failDialog()->isVisible());
    QCOMPARE(readFile(m_home + "/inst/bin/new.txt"), QByteArray("new"));
    QCOMPARE(uninstallEntry().value("DisplayVersion"), QString("2.0"));
    QCOMPARE(uninstallEntry().value("DisplayVersionType"), QString("beta"));
    QVERIFY(!QFileInfo::exists(m_home + "/Local/Deveruv32"));
    QVERIFY(!QFileInfo::exists(appData + "/Deveruv/plugin_config/lyvad-browser"));
    QVERIFY(!QFileInfo::exists(appData + "/Deveruv/Guidance"));
    QCOMPARE(readFile(appData + "/Deveruv/plugin_config/keep.txt"), QByteArray("k"));
    QCOMPARE(readFile(m_home + "/Local/keep.txt"), QByteArray("k"));
    QCOMPARE(m_launcher->startCount(), 1);
    const auto restart = m_launcher->starts().first();
    QCOMPARE(restart.program, m_program);
    QCOMPARE(restart.arguments, QStringList());
    // The program has to be started from its own folder, not from the updater's.
    QCOMPARE(restart.workingFolder, m_home + "/inst/bin");
}

// Both buttons of the dialog have to end the run in the same way, so one test body serves them.
void tst_UpdaterWindow::refusedPackageShowsTheFailureDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("try-later button") << "pushButton_close";
    QTest::newRow("corner button") << "pushButton_closeWin";
}

void tst_UpdaterWindow::refusedPackageShowsTheFailureDialog()
{
    QFETCH(QString, button);
    QByteArray tampered = m_package;
    // Flips one bit of the middle byte. The length stays the same and the byte is certain to
    // change, so only the signature, made from the untouched package, can give the change away.
    tampered[tampered.size() / 2] = char(tampered.at(tampered.size() / 2) ^ 0x20);
    m_server.setAnswer("/update.zip", LYHttpAnswer::make(200, tampered));
    m_server.setAnswer("/update.zip.sig", LYHttpAnswer::make(200, m_key.sign(m_package)));

    start("/update.zip");
    FailDialog *dialog = m_init->failDialog();
    QVERIFY(waitFor([&] { return dialog->isVisible(); }));
    QTest::qWait(200); // the window keeps ticking below 100
    QVERIFY(m_init->window()->isVisible());
    QVERIFY(bar()->value() < 100);
    QVERIFY(!QFileInfo::exists(m_home + "/inst/bin/new.txt"));
    QCOMPARE(uninstallEntry().value("DisplayVersion"), QString("1.0"));
    QVERIFY(!uninstallEntry().contains("DisplayVersionType"));
    // Nothing is started while the dialog is open; the old program comes back only once the user
    // dismisses it, as the count of 1 after the click shows.
    QCOMPARE(m_launcher->startCount(), 0);

    // The spy has to exist before the click. The checks after it do not wait, so closing both
    // windows and starting the program must happen within the click itself.
    QSignalSpy closeAll(dialog, &FailDialog::closeAll);
    dialog->findChild<QPushButton *>(button)->click();
    QCOMPARE(closeAll.size(), 1);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!m_init->window()->isVisible());
    QCOMPARE(m_launcher->startCount(), 1); // the main program, started again
    QCOMPARE(m_launcher->starts().first().program, m_program);
    QCOMPARE(uninstallEntry().value("DisplayVersion"), QString("1.0"));
}

void tst_UpdaterWindow::brokenDownloadShowsTheFailureDialog_data()
{
    QTest::addColumn<bool>("stall");
    QTest::newRow("connection closed mid-body") << false;
    QTest::newRow("stalled mid-body past the stall time-out") << true;
}

void tst_UpdaterWindow::brokenDownloadShowsTheFailureDialog()
{
    // A download cut off part-way is not resumed: the run fails as a whole,
    // and whatever had arrived is gone.
    QFETCH(bool, stall);
    // A short limit, set before the run, lets the stalled row fail quickly. It lies in this test's
    // own app-data folder, so later tests do not see it.
    setLimit("download.stallTimeoutMs", 300);
    QByteArray noise(200000, Qt::Uninitialized);
    // The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, while byte 256 is 1,
    // the low eight bits of 1792 + 1.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7 + i / 251) & 0xff);
    // The last field stores the entry uncompressed, so the archive is larger than 200000 bytes and
    // the cut at half its size falls more than 100000 bytes into the body.
    const QByteArray package = makeZip({{"bin/new.txt", noise, {}, true}});
    LYHttpAnswer cut = LYHttpAnswer::make(200, package, "application/octet-stream");
    cut.cutAfter = package.size() / 2;
    cut.stallWhenCut = stall;
    m_server.setAnswer("/update.zip", cut);
    m_server.setAnswer("/update.zip.sig", LYHttpAnswer::make(200, m_key.sign(package)));
    LYLogCapture log(LYLogCapture::ForwardAllButDebug);

    start("/update.zip");
    FailDialog *dialog = m_init->failDialog();
    QVERIFY(waitFor([&] { return dialog->isVisible(); }));
    QVERIFY(m_init->window()->isVisible());
    QVERIFY(bar()->value() < 100);
    QVERIFY(!QFileInfo::exists(m_home + "/inst/bin/new.txt"));
    QCOMPARE(uninstallEntry().value("DisplayVersion"), QString("1.0"));
    QVERIFY(!uninstallEntry().contains("DisplayVersionType"));
    // The wildcard also finds partial downloads or signatures kept under the package's name with a
    // suffix.
    const QStringList left = QDir(m_home + "/Roaming/Deveruv").entryList({"update.zip*"}, QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList());
    // Neither resumed nor a signature fetched (Qt itself may send the same
    // request again on a connection closed under it).
    for (const LYHttpRequest &request : m_server.requests()) {
        QCOMPARE(request.path, QString("/update.zip"));
        // A resumed download would ask for a range that begins above 0.
        QCOMPARE(request.header("Range"), QByteArray("bytes=0-"));
    }
    QCOMPARE(m_launcher->startCount(), 0);
    QVERIFY2(!log.text().contains("Internal problem"), qPrintable(log.text()));

    dialog->findChild<QPushButton *>("pushButton_close")->click();
    QVERIFY(!m_init->window()->isVisible());
    QCOMPARE(m_launcher->startCount(), 1); // the old main program, started again
    QCOMPARE(m_launcher->starts().first().program, m_program);
}

// Serves the same bytes as the archive run, but under a name ending in .exe and with an empty
// "built". The download is then launched instead of unpacked; the launcher is a fake, so the zip
// data is never really executed.
void tst_UpdaterWindow::installerRunRestartsNothing()
{
    writeFile(m_home + "/Roaming/Deveruv/Guidance", "g");
    m_server.setAnswer("/setup.exe", LYHttpAnswer::make(200, m_package));
    m_server.setAnswer("/setup.exe.sig", LYHttpAnswer::make(200, m_key.sign(m_package)));
    start("/setup.exe", "2.0", "");
    QVERIFY(waitFor([&] { return !m_init->window()->isVisible(); }));
    QCOMPARE(m_barValues.last(), 100);
    QCOMPARE(uninstallEntry().value("DisplayVersion"), QString("2.0"));
    QVERIFY(!uninstallEntry().contains("DisplayVersionType")); // an empty "built" writes nothing
    QCOMPARE(m_launcher->startCount(), 1); // the installer only
    QCOMPARE(m_launcher->starts().first().program, m_home + "/Roaming/Deveruv/setup.exe");
    // An archive run deletes this file, whereas an installer run has to leave it alone.
    QCOMPARE(readFile(m_home + "/Roaming/Deveruv/Guidance"), QByteArray("g"));
}

void tst_UpdaterWindow::closeButtonAbandonsTheRun()
{
    m_server.setAnswer("/update.zip", LYHttpAnswer::stall());
    start("/update.zip");
    // Waiting for the request makes sure that the close comes in the middle of a download and not
    // before it has begun.
    QVERIFY(waitFor([&] { return m_server.requestCount() == 1; }));
    m_init->window()->findChild<QPushButton *>("pushButton_close")->click();
    QVERIFY(!m_init->window()->isVisible());
    m_init.reset(); // waits for the worker, which the close ended
    QCOMPARE(uninstallEntry().value("DisplayVersion"), QString("1.0"));
    QVERIFY(!uninstallEntry().contains("DisplayVersionType"));
    // Unlike dismissing the failure dialog, closing the window does not start the old program
    // again.
    QCOMPARE(m_launcher->startCount(), 0);
    QVERIFY(!QFileInfo::exists(m_home + "/inst/bin/new.txt"));
}

// The window may follow the mouse only when the left button alone was pressed and has not been
// released since. The button sets are stored as int because QTest needs a registered type for its
// columns.
void tst_UpdaterWindow::dragging_data()
{
    QTest::addColumn<int>("pressButtons");
    QTest::addColumn<int>("moveButtons");
    QTest::addColumn<bool>("releaseFirst");
    QTest::addColumn<bool>("moves");
    QTest::newRow("left button") << int(Qt::LeftButton) << int(Qt::LeftButton) << false << true;
    QTest::newRow("left and right pressed") << int(Qt::LeftButton | Qt::RightButton) << int(Qt::LeftButton) << false << false;
    QTest::newRow("right button") << int(Qt::RightButton) << int(Qt::RightButton) << false << false;
    QTest::newRow("after a release") << int(Qt::LeftButton) << int(Qt::LeftButton) << true << false;
}

void tst_UpdaterWindow::dragging()
{
    QFETCH(int, pressButtons);
    QFETCH(int, moveButtons);
    QFETCH(bool, releaseFirst);
    QFETCH(bool, moves);
    LyvpelUpdate w(m_launcher.get()); // never shown: no run
    w.move(100, 100);
    const QPoint start = w.pos();
    // The local position is (20, 20) in each event, so a movement shows only in the global one.
    // sendEvent() delivers at once, so the position can be compared without waiting.
    auto send = [&w](QEvent::Type type, QPoint global, Qt::MouseButton button, int buttons) {
        QMouseEvent e(type, QPointF(20, 20), QPointF(global), QPointF(global), button, Qt::MouseButtons(buttons),
                      Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    };
    send(QEvent::MouseButtonPress, start + QPoint(20, 20), Qt::LeftButton, pressButtons);
    // The release names the right button and leaves none held. The move that follows still reports
    // the left button as down, yet the drag has to be over.
    if (releaseFirst)
        send(QEvent::MouseButtonRelease, start + QPoint(20, 20), Qt::RightButton, 0);
    send(QEvent::MouseMove, start + QPoint(70, 50), Qt::NoButton, moveButtons);
    // The press is at (120, 120) and the move goes to (170, 150), a shift of (50, 30), so a
    // dragged window ends at (150, 130) and any other stays at (100, 100).
    QCOMPARE(w.pos(), moves ? start + QPoint(50, 30) : start);
}

LY_TEST_MAIN(tst_UpdaterWindow)
#include "tst_UpdaterWindow.moc"
