/*
 * Tests the draw centre's start-up: how its application object hands key presses to a registered
 * window, how a second copy is refused, and what the program itself does with and without a launch
 * record. The in-process rows share one GlobalApplication, so whatever a row registers or sets on
 * it must be gone again before the next row. The two program rows start KT_CENTER_EXE as a child
 * process and judge it from outside, by its exit, the settings file, the fake servers in this
 * process and /proc.
 */
#include "CenterFixture.h"
#include "CenterStartup.h"
#include "GlobalApplication.h"
#include "KTCenterTranslation.h"
#include "LYFreePort.h"
#include "LotteryConfig.h"
#include "LotteryRuntime.h"
#include "LotteryWsProtocol.h"
#include "LYFakeLotteryProxy.h"
#include "LYFakeLotteryService.h"
#include "LYTestMain.h"
#include "platform/LYInstanceLock.h"

#include <QKeyEvent>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>

using LYTest::waitFor;

namespace {

// A draw window stand-in that records the hand-over and its own key presses.
class ProbeWindow : public MYWidget
{
public:
    // One list serves both paths, so the order of its entries shows which came first: "input:" is
    // written by the hand-over, "target:" by Qt's ordinary delivery.
    QStringList log;
    void keyInput(QKeyEvent *event) override { log.append(QStringLiteral("input:") + event->text()); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        log.append(QStringLiteral("target:") + event->text());
        MYWidget::keyPressEvent(event);
    }
};

GlobalApplication *application()
{
    // The cast is unchecked. It holds because main names GlobalApplication as the application type
    // for LYTest::exec.
    return static_cast<GlobalApplication *>(QCoreApplication::instance());
}

QString tableText(const char *key)
{
    // Expected texts come from the program's own translation table, so a change of wording there
    // does not break the rows.
    return KTCenter::LYTranslation::instance()->getTranlation(QLatin1String(key));
}

} // namespace

class TestKTLotteryCenterStartup : public QObject
{
    Q_OBJECT

    LYTest::LYFakeBusinessServer business;

private slots:
    void initTestCase()
    {
        QVERIFY(business.listen());
    }

    // A key press sent to a top-level window's handle reaches keyInput once,
    // before its own target; releases do not.
    // The names a stand-in host sets (the test kit's driver, from the end-to-end
    // tests' option strings) reach the draw centre's options; one the program
    // does not read would leave the default in place unnoticed.
    void hostTimingsReachTheDrawCentre()
    {
        // Six different values, so an option filled from the wrong key fails its comparison too.
        const QVariantMap timings{{QStringLiteral("connectDelayMs"), 11}, {QStringLiteral("joinWaitMs"), 12},
                                  {QStringLiteral("closeWaitMs"), 13},    {QStringLiteral("luckyWaitMs"), 14},
                                  {QStringLiteral("relayWaitMs"), 15},    {QStringLiteral("requestTimeoutMs"), 16}};
        qApp->setProperty("lotteryTimings", timings);
        const LotteryCenterOptions o = CenterStartup::withHostTimings(LotteryCenterOptions());
        // Setting an invalid QVariant removes the property again. It is done before the
        // comparisons because a failing QCOMPARE returns at once and would leave the timings to
        // the rows that follow.
        qApp->setProperty("lotteryTimings", QVariant());
        QCOMPARE(o.connectDelayMs, 11);
        QCOMPARE(o.joinWaitMs, 12);
        QCOMPARE(o.closeWaitMs, 13);
        QCOMPARE(o.proxy.luckyWaitMs, 14);
        QCOMPARE(o.proxy.relayWaitMs, 15);
        QCOMPARE(o.proxy.requestTimeoutMs, 16);
    }

    void keyPressesReachTheDrawWindowFirst()
    {
        ProbeWindow probe;
        probe.show();
        application()->setDrawWindow(&probe);
        // The click goes to the window handle, so Qt delivers the press to the QWindow and then to
        // the widget. The list must still hold a single "input:" entry, and it must stand before
        // "target:". The click's release adds nothing.
        QTest::keyClick(probe.windowHandle(), Qt::Key_A);
        QCOMPARE(probe.log, (QStringList{"input:a", "target:a"}));

        // Another top-level window of the program, a message box.
        probe.log.clear();
        QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("x"));
        box.show();
        QTest::keyClick(box.windowHandle(), Qt::Key_7);
        // The box is the target here, so the probe gets the hand-over alone and no "target:"
        // entry.
        QCOMPARE(probe.log, QStringList{"input:7"});
        box.hide();

        probe.log.clear();
        QTest::keyRelease(probe.windowHandle(), Qt::Key_B);
        QVERIFY(probe.log.isEmpty());
        // With no draw window registered, the probe still gets its own presses as a normal widget,
        // but no hand-over. This also unregisters the probe before it goes out of scope.
        application()->setDrawWindow(nullptr);
        QTest::keyClick(probe.windowHandle(), Qt::Key_C);
        QCOMPARE(probe.log, QStringList{"target:c"});
    }

    void goneDrawWindowIsForgotten()
    {
        auto *probe = new ProbeWindow;
        application()->setDrawWindow(probe);
        // Deleted without setDrawWindow(nullptr): the application has to notice the deletion by
        // itself.
        delete probe;
        QCOMPARE(application()->currentDrawWindow(), nullptr);
        QWidget other;
        other.show();
        QTest::keyClick(other.windowHandle(), Qt::Key_D); // must not reach the deleted window
    }

    void secondInstanceShowsRunning()
    {
        LYTest::LYTempAppData appData;
        // The claim lasts as long as the returned object. While first lives, another claim comes
        // back null and shows the box; after reset the next claim succeeds.
        auto first = CenterStartup::claimInstance();
        QVERIFY(first);
        // Has to exist before the refused claim, since its timer is what accepts the message box.
        CenterTest::Boxes boxes;
        QVERIFY(!CenterStartup::claimInstance());
        QCOMPARE(boxes.shown, QStringList{tableText("LTips") + QLatin1Char('|') + tableText("Running")});
        first.reset();
        QVERIFY(CenterStartup::claimInstance());
    }

    // Started without an argument: exit 0 at once, the settings file listing
    // the "SSH" keys empty (a set one kept).
    void programWithoutArgument()
    {
        LYTest::LYTempAppData appData;
        {
            // The inner scope matters: QSettings writes its file at the latest when destroyed, so
            // the preset is on disk before the program starts.
            QSettings preset(LotteryConfig::path(), QSettings::IniFormat);
            preset.setValue(QStringLiteral("SSH/user"), QStringLiteral("kept"));
        }
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(KT_CENTER_EXE), QStringList());
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QSettings config(LotteryConfig::path(), QSettings::IniFormat);
        config.beginGroup(QStringLiteral("SSH"));
        // value() gives an empty string for a missing key as well, so only the count proves that
        // "host" and "pwd" were really written as empty keys.
        QCOMPARE(config.childKeys().size(), 3);
        QCOMPARE(config.value(QStringLiteral("host")).toString(), QString());
        QCOMPARE(config.value(QStringLiteral("user")).toString(), QStringLiteral("kept"));
        QCOMPARE(config.value(QStringLiteral("pwd")).toString(), QString());
    }

    // Started as the main program starts it: the window logs the clerk in,
    // reports online and free,
    // holds the instance key, and the command line no longer shows the record.
    void programStartsFromRecord()
    {
        LYTest::LYTempAppData appData;
        const quint16 hubPort = LYTest::freePort();
        QVERIFY(hubPort != 0);
        LYTest::LYFakeLotteryService service;
        QVERIFY(service.listen());
        // The child process reads the services file for itself, so every address has to be in
        // place before it is started.
        appData.writeServices({{LotteryServices::centreKey(), service.base()},
                               {LotteryServices::businessKey(), business.base()},
                               {LotteryServices::hubKey(), QStringLiteral("tcp://127.0.0.1:%1").arg(hubPort)}});
        CenterTest::addRoomService(appData);
        LYTest::LYFakeLotteryProxy proxy;
        QVERIFY(proxy.listen());
        proxy.writeSetting();
        // The record has no "winid". Its id "proc" makes the user name "clerk-proc", which the
        // login body below must carry. The argument is the base64 form of the JSON text.
        const QByteArray arg = CenterTest::launchRecord(false, QStringLiteral("proc")).toUtf8().toBase64();
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(KT_CENTER_EXE), {QString::fromLatin1(arg)});
        QVERIFY(program.waitForStarted(30000));
        QVERIFY(waitFor([&] {
            return business.lastBody(QStringLiteral("account"), QStringLiteral("login")).value(QStringLiteral("id"))
                   == QLatin1String("clerk-proc");
        }));
        QVERIFY(waitFor([&] { return !service.framesOf(QStringLiteral("reportFree")).isEmpty(); }));
        // value(0) yields an empty string when no such frame came, so the row then fails in the
        // comparison instead of reading past the list.
        QCOMPARE(LotteryWsProtocol::field(service.framesOf(QStringLiteral("LiveReportOnline")).value(0), QStringLiteral("id")),
                 QStringLiteral("proc"));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(program.processId()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        // Sixteen base64 characters stand for the record's first 12 bytes, enough to recognise it
        // among the arguments.
        QVERIFY(!cmdline.readAll().contains(arg.left(16)));
        // Asked while the child still runs, because its claim is what makes this one fail. It
        // therefore has to stay ahead of terminate.
        QVERIFY(LotteryRuntime::claimSingleInstance(LotteryProgram::Centre) == nullptr);
        program.terminate();
        QVERIFY(program.waitForFinished(30000));
    }
};

int main(int argc, char *argv[])
{
    // Comes first, so the application data is prepared before LYTest::exec sets up the application
    // and runs the rows.
    LYTest::prepareAppData();
    return LYTest::exec<GlobalApplication, TestKTLotteryCenterStartup>(argc, argv, __FILE__, LYTest::use96Dpi);
}

#include "tst_KTLotteryCenterStartup.moc"
