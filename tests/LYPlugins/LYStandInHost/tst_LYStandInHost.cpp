#include "LYHostRunner.h"
#include "LYStandInHost.h"
#include "LYTestMain.h"
#include "LYTestPlatformAccess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>

#include <cstring>

using LYTest::LYStandInHost;

namespace {
// The order matters, since the lists are compared as a whole. Later operations must leave the
// notes at exactly these three entries.
const QStringList kSetUp = {QStringLiteral("new Login"), QStringLiteral("new Receiver"), QStringLiteral("new Info")};
// The test platform deletes in an order of its own.
const QStringList kTearDown = {QStringLiteral("delete Login"), QStringLiteral("delete Receiver"),
                               QStringLiteral("delete Info")};
} // namespace

// Tests make a host of their own, so no recorded call leaks from one to the next. What they share
// is the loaded plug-in and its state, which init() clears.
class TestLYStandInHost : public QObject
{
    Q_OBJECT
private:
    LYTestPlatformAccess plugin;
    LYTestPlatformState &state() { return plugin.state(); }

private slots:
    void initTestCase() { QVERIFY(plugin.load()); }
    void init() { state().reset(); }

    void gettersNeedNoSetUp()
    {
        LYStandInHost host;
        QVERIFY2(host.load(QStringLiteral(LY_TEST_PLUGIN)), qPrintable(host.errorString()));
        Rara::LYBasicInterface *iface = host.newInterface();
        QVERIFY(iface);
        QCOMPARE(iface->getPlatformKey(), QStringLiteral("test"));
        QCOMPARE(iface->getPlatformName(), QStringLiteral("测试"));
        // The platform gave the bare name icon_test.png; the folder in front of it is built from
        // the key, so "test" leads to testImage. The button images follow the same pattern.
        QCOMPARE(iface->getIconPath(), QStringLiteral("./livePlatforms/testImage/icon_test.png"));
        QCOMPARE(iface->getButtonImages(),
                 QStringList({QStringLiteral("./livePlatforms/testImage/platform_test_nor.png"),
                              QStringLiteral("./livePlatforms/testImage/platform_test_hov.png"),
                              QStringLiteral("./livePlatforms/testImage/platform_test_pre.png")}));
        // Making the interface and asking for its texts must not build the login dialog, the
        // receiver or the worker; each of them would have left a note here.
        QVERIFY(state().events.isEmpty());
        host.deleteInterface();
        // Nothing was set up, so nothing is deleted but the object itself.
        QVERIFY(state().events.isEmpty());
        QCOMPARE(state().interfaces, 0);
    }

    // The object as the main program lays it out: QObject, the platform's
    // key, name, icon, button images and two more texts, and right after
    // them the platform's own part, whose first field is the host's
    // callback object.
    void interfaceLayoutIsTheContracts()
    {
        // Mirrors the base class's fields in their order. It is never instantiated and serves only
        // to give their total size.
        struct ContractFields
        {
            QString platformKey, platformName, iconPath;
            QStringList buttonImages;
            QString reserved1, reserved2;
        };
        const size_t contractSize = sizeof(QObject) + sizeof(ContractFields);
        // A field added to the base class would shift everything after it, and a host built for
        // the old layout would then read the wrong bytes.
        QCOMPARE(sizeof(Rara::LYBasicInterface), contractSize);

        LYStandInHost host;
        QVERIFY2(host.load(QStringLiteral(LY_TEST_PLUGIN)), qPrintable(host.errorString()));
        Rara::LYBasicInterface *iface = host.newInterface();
        QVERIFY(iface);
        LYLiveCallback *stored = nullptr;
        // Copies the pointer out of the raw bytes just past the base class, as the field itself
        // cannot be reached by name from here.
        std::memcpy(&stored, reinterpret_cast<const char *>(iface) + contractSize, sizeof stored);
        // The cast matters: the callback part of the host need not start at the same address as
        // the host object, and the interface holds the address of that part.
        QCOMPARE(stored, static_cast<LYLiveCallback *>(&host));
        host.deleteInterface();
    }

    void firstOperationSetsUpTheThreeObjectsOnce_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("startDanMu") << "startDanMu";
        QTest::newRow("stopDanMu") << "stopDanMu";
        QTest::newRow("startLive") << "startLive";
        QTest::newRow("getRoomInfo") << "getRoomInfo";
    }
    void firstOperationSetsUpTheThreeObjectsOnce()
    {
        QFETCH(QString, operation);
        LYStandInHost host;
        QVERIFY(host.load(QStringLiteral(LY_TEST_PLUGIN)));
        Rara::LYBasicInterface *iface = host.newInterface();
        // Kept as a lambda so that the same operation can run twice: the first run must set
        // everything up, the second must add nothing.
        auto run = [&] {
            if (operation == QLatin1String("startDanMu"))
                iface->startDanMu(QStringLiteral("r"));
            else if (operation == QLatin1String("stopDanMu"))
                iface->stopDanMu();
            else if (operation == QLatin1String("startLive"))
                iface->startLive(QStringLiteral("a=1;"), QString());
            else
                iface->getRoomInfo(QStringLiteral("r"));
        };
        run();
        QCOMPARE(state().events, kSetUp);
        run();
        iface->startDanMu(QStringLiteral("r"));
        iface->getRoomInfo(QStringLiteral("r"));
        QCOMPARE(state().events, kSetUp);
        // Queued chat and running workers must not outlive the object.
        host.deleteInterface();
        // mid(3) skips the three set-up notes, so what is left must be the three deletions and
        // nothing else, in the platform's own order.
        QCOMPARE(state().events.mid(3), kTearDown);
        QCOMPARE(state().interfaces, 0);
    }

    void stopBeforeStartStillReachesTheReceiver()
    {
        LYStandInHost host;
        QVERIFY(host.load(QStringLiteral(LY_TEST_PLUGIN)));
        // The receiver does not exist yet, so stopDanMu() has to build it first and then pass the
        // stop on. The status line is expected as soon as the call returns, without waiting.
        host.newInterface()->stopDanMu();
        const auto lines = host.calls(QStringLiteral("recvDanMu"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().text, QStringLiteral("stopped"));
        QCOMPARE(lines.first().kind, 7);
        // No operation has named a room so far, so the callback carries an empty one.
        QCOMPARE(lines.first().room, QString());
        host.deleteInterface();
    }

    // A query asked for while another runs is answered after it; each
    // answer carries the room its figures were fetched for.
    void figuresCarryTheRoomTheyWereFetchedFor()
    {
        LYStandInHost host;
        QVERIFY(host.load(QStringLiteral(LY_TEST_PLUGIN)));
        Rara::LYBasicInterface *iface = host.newInterface();
        // The fake worker sleeps 300 ms for "slow", so the request for "B" comes in while the
        // first is still unanswered. If answers took the latest room instead of their own, both
        // would say "B".
        iface->getRoomInfo(QStringLiteral("slow"));
        iface->getRoomInfo(QStringLiteral("B"));
        QTRY_COMPARE(host.calls(QStringLiteral("recvRoomInfo")).size(), 2);
        const auto calls = host.calls(QStringLiteral("recvRoomInfo"));
        const auto attention = [](const QString &figures) {
            return QJsonDocument::fromJson(figures.toUtf8()).object().value(QStringLiteral("attention")).toString();
        };
        // Room and figures are checked as a pair: the fake gives 99 to "slow" and 10 to other
        // rooms, so a mix-up shows in one or the other.
        QCOMPARE(calls.at(0).room, QStringLiteral("slow"));
        QCOMPARE(attention(calls.at(0).text), QStringLiteral("99"));
        QCOMPARE(calls.at(1).room, QStringLiteral("B"));
        QCOMPARE(attention(calls.at(1).text), QStringLiteral("10"));
        host.deleteInterface();
    }

    // Chat emitted on another thread reaches the host on its own thread, in
    // order, with the room given last, also when that came after the chat
    // was emitted.
    void chatAndFiguresCarryTheRoomGivenLast()
    {
        LYStandInHost host;
        QVERIFY(host.load(QStringLiteral(LY_TEST_PLUGIN)));
        Rara::LYBasicInterface *iface = host.newInterface();
        // The fake receiver joins its thread before startChat() returns, so all three lines have
        // been emitted by now. They wait in this thread's event queue, which has not run yet.
        iface->startDanMu(QStringLiteral("A"));
        QCOMPARE(host.calls(QStringLiteral("recvDanMu")).size(), 0); // queued, not direct
        // Names a new room while the lines emitted for "A" are still queued. The room is looked up
        // on delivery, so they arrive with "B".
        iface->getRoomInfo(QStringLiteral("B"));
        QTRY_COMPARE(host.calls(QStringLiteral("recvDanMu")).size(), 3);
        QTRY_COMPARE(host.calls(QStringLiteral("recvRoomInfo")).size(), 1);
        const auto danmu = host.calls(QStringLiteral("recvDanMu"));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(danmu.at(i).text, QStringLiteral("line %1").arg(i));
            QCOMPARE(danmu.at(i).room, QStringLiteral("B"));
            QVERIFY(danmu.at(i).onHostThread);
        }
        const auto info = host.calls(QStringLiteral("recvRoomInfo")).first();
        QCOMPARE(info.room, QStringLiteral("B"));
        // Figures are handed over directly on the worker's thread, unlike chat, so a host must be
        // ready for this callback on another thread.
        QVERIFY(!info.onHostThread);
        const QJsonObject figures = QJsonDocument::fromJson(info.text.toUtf8()).object();
        QCOMPARE(figures.value(QStringLiteral("attention")).toString(), QStringLiteral("10"));

        // A later start moves the room back.
        host.clear();
        // The record was cleared just before, so the count of 3 below can be reached only by new
        // lines.
        iface->startDanMu(QStringLiteral("C"));
        QTRY_COMPARE(host.calls(QStringLiteral("recvDanMu")).size(), 3);
        QCOMPARE(host.calls(QStringLiteral("recvDanMu")).last().room, QStringLiteral("C"));
        host.deleteInterface();
    }

    void startLiveHandsBothTextsToTheLiveStart()
    {
        LYStandInHost host;
        QVERIFY(host.load(QStringLiteral(LY_TEST_PLUGIN)));
        Rara::LYBasicInterface *iface = host.newInterface();
        iface->startLive(QStringLiteral("a=1;b=2;"), QStringLiteral("{\"roomName\": \"R\", \"rtmpType\": \"T\"}"));
        // Asked for without waiting for the first start, so the checks below also show that a
        // second job does not overwrite the arguments of the first.
        iface->startLive(QStringLiteral("c=3;"), QString());
        QTRY_COMPARE(host.calls(QStringLiteral("recvLiveData")).size(), 2);
        const auto calls = host.calls(QStringLiteral("recvLiveData"));
        const QJsonObject first = QJsonDocument::fromJson(calls.at(0).text.toUtf8()).object();
        QCOMPARE(first.value(QStringLiteral("cookie")).toString(), QStringLiteral("a=1;b=2;"));
        // The channel setting does not come back as text: its keys appear inside the "extra"
        // object of the record.
        QCOMPARE(first.value(QStringLiteral("extra")).toObject().value(QStringLiteral("rtmpType")).toString(),
                 QStringLiteral("T"));
        // The key is present even though this start succeeded.
        QVERIFY(first.contains(QStringLiteral("errorMsg")));
        QVERIFY(!calls.at(0).onHostThread);
        // One job after the other, each with its own arguments.
        const QJsonObject second = QJsonDocument::fromJson(calls.at(1).text.toUtf8()).object();
        QCOMPARE(second.value(QStringLiteral("cookie")).toString(), QStringLiteral("c=3;"));
        // The second start had an empty channel setting, yet "extra" is still an object and not
        // missing or null.
        QVERIFY(second.value(QStringLiteral("extra")).isObject());
        host.deleteInterface();
    }

    void secondInterfaceLeavesTheFirstWorking()
    {
        LYStandInHost host;
        QVERIFY(host.load(QStringLiteral(LY_TEST_PLUGIN)));
        Rara::LYBasicInterface *first = host.newInterface();
        // From here the host manages the second interface alone. Its deleteInterface() takes the
        // count from 2 to 1, and a further call leaves it at 1.
        Rara::LYBasicInterface *second = host.newInterface();
        QVERIFY(first != second);
        QCOMPARE(state().interfaces, 2);
        host.deleteInterface();
        QCOMPARE(state().interfaces, 1);
        host.deleteInterface(); // nothing left to delete
        QCOMPARE(state().interfaces, 1);

        // Chat still arrives through the first interface, so deleting the second took nothing away
        // that the first depends on.
        first->startDanMu(QStringLiteral("X"));
        QTRY_COMPARE(host.calls(QStringLiteral("recvDanMu")).size(), 3);
        QCOMPARE(host.calls(QStringLiteral("recvDanMu")).first().room, QStringLiteral("X"));
        delete first; // the host's to keep, and to delete
        QCOMPARE(state().interfaces, 0);
    }

    void namesAMissingExport()
    {
        LYStandInHost host;
        // This library exports newLYLiveInterface but not its counterpart, and one missing
        // function is enough to make the whole load fail.
        QVERIFY(!host.load(QStringLiteral(LY_BROKEN_PLUGIN)));
        QVERIFY2(host.errorString().contains(QStringLiteral("deleteLYLiveInterface")), qPrintable(host.errorString()));
        // The message must name just the function that is absent, not the one that was found.
        QVERIFY(!host.errorString().contains(QStringLiteral("newLYLiveInterface")));
        // After a failed load the host gives a null interface instead of calling into a
        // half-resolved library.
        QCOMPARE(host.newInterface(), nullptr);
        host.deleteInterface(); // harmless
    }

    void namesAMissingFile()
    {
        LYStandInHost host;
        QVERIFY(!host.load(QStringLiteral("/nonexistent/LYNothing.so")));
        QVERIFY(host.errorString().contains(QStringLiteral("/nonexistent/LYNothing.so")));
    }

    void programPrintsOneJsonLinePerCall()
    {
        QProcess p;
        // Runs the real program as a process of its own, so its arguments, output and exit code
        // are covered too. With --seconds 1 it ends by itself, well inside the 30 second wait.
        p.start(QStringLiteral(LY_HOST_PROGRAM),
                {QStringLiteral("--library"), QStringLiteral(LY_TEST_PLUGIN), QStringLiteral("--danmu"),
                 QStringLiteral("r1"), QStringLiteral("--seconds"), QStringLiteral("1")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        // Without trimmed() the newline at the end would add an empty fifth element to the split.
        const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
        // Three chat lines, then the stop line printed at the end.
        QCOMPARE(lines.size(), 4);
        const QJsonObject first = QJsonDocument::fromJson(lines.first()).object();
        QCOMPARE(first.value(QStringLiteral("callback")).toString(), QStringLiteral("recvDanMu"));
        QCOMPARE(first.value(QStringLiteral("room")).toString(), QStringLiteral("r1"));
        QCOMPARE(first.value(QStringLiteral("kind")).toInt(), 7);
        QCOMPARE(first.value(QStringLiteral("text")).toString(), QStringLiteral("line 0"));
        // The receiver emits on another thread, so "host" here shows that the line was carried
        // over before it was printed.
        QCOMPARE(first.value(QStringLiteral("thread")).toString(), QStringLiteral("host"));
        QCOMPARE(QJsonDocument::fromJson(lines.last()).object().value(QStringLiteral("text")).toString(),
                 QStringLiteral("stopped"));
    }

    // Switched off, the record stays empty while every call is still seen.
    void recordingCanBeSwitchedOff()
    {
        LYStandInHost host;
        QVERIFY(host.load(QStringLiteral(LY_TEST_PLUGIN)));
        QStringList seen;
        host.setObserver([&seen](const LYTest::LYHostCall &call) { seen << call.text; });
        Rara::LYBasicInterface *iface = host.newInterface();

        host.setRecording(false);
        iface->startDanMu(QStringLiteral("r1"));
        // Waits on what the observer saw, because the host's own record stays empty and would give
        // nothing to wait for.
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(host.count(), 0);
        QVERIFY(host.calls().isEmpty());

        host.setRecording(true);
        iface->startDanMu(QStringLiteral("r2"));
        // seen runs on over both halves, 3 and then 6, while the host's count of 3 covers only the
        // lines for "r2".
        QTRY_COMPARE(seen.size(), 6);
        QCOMPARE(host.count(), 3);
        host.deleteInterface();
    }

    // The program prints each call and keeps none of them.
    void programKeepsNoCalls()
    {
        LYHostRunner::Options options;
        options.plugin = QStringLiteral(LY_TEST_PLUGIN);
        options.danmuRoom = QStringLiteral("r1");
        LYHostRunner runner(options);
        // Attached before start(), so that no call can slip by uncounted. The runner is used
        // inside this process here, because a spy cannot watch a separate program.
        QSignalSpy called(&runner.host(), &LYStandInHost::called);
        QVERIFY(runner.start());
        QTRY_COMPARE(called.count(), 3);
        // Read after the spy has counted three calls; before that, an empty record would prove
        // nothing.
        QCOMPARE(runner.host().count(), 0);
        runner.finish();
    }

    // A plug-in's login dialog closes itself after the live-start record;
    // the program still runs until its time is up.
    void programRunsOnAfterADialogCloses()
    {
        // Long enough to tell a full run from one cut short when the dialog closes, since a Qt
        // application by default quits once its last window has closed.
        const int seconds = 4;
        QElapsedTimer clock;
        clock.start();
        QProcess p;
        // One argument holds both texts for the live start, the cookie a=1; and the setting {},
        // with a tab between them.
        p.start(QStringLiteral(LY_HOST_PROGRAM),
                {QStringLiteral("--library"), QStringLiteral(LY_TEST_PLUGIN), QStringLiteral("--start-live"),
                 QStringLiteral("a=1;\t{}"), QStringLiteral("--seconds"), QString::number(seconds)});
        QVERIFY(p.waitForFinished(60000));
        // The clock started before the process did, so this includes its start-up time. That makes
        // it fit for a lower bound only: at least 4000 ms for 4 seconds.
        const qint64 ran = clock.elapsed();
        QCOMPARE(p.exitCode(), 0);
        const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
        // No chat was asked for, so the live-start record is the single line, without a "stopped"
        // line after it.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(lines.first()).object().value(QStringLiteral("callback")).toString(),
                 QStringLiteral("recvLiveData"));
        QVERIFY2(ran >= seconds * 1000, qPrintable(QString::number(ran)));
    }

    void programFailsClearlyOnABrokenPlugin()
    {
        QProcess p;
        p.start(QStringLiteral(LY_HOST_PROGRAM), {QStringLiteral("--library"), QStringLiteral(LY_BROKEN_PLUGIN)});
        QVERIFY(p.waitForFinished(30000));
        // A failed load must end the program with code 1, and the missing function is named on
        // standard error, apart from the JSON lines on standard output.
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("deleteLYLiveInterface"));
    }
};

LY_TEST_MAIN(TestLYStandInHost)
#include "tst_LYStandInHost.moc"
