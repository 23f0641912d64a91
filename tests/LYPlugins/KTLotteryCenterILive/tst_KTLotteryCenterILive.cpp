/*
 * Drives an ILiveModule against a fake SDK hub and a fake business server, checking login,
 * joining, leaving, member tracking, video choice and device errors. Each test builds a Module,
 * which hands the module a recording client and then talks to it through its public calls, while
 * Anchor plays the room's host on the same hub. Replies arrive through the event loop, so tests
 * wait on a condition with waitFor and start their spies and Boxes before the call that triggers
 * them. The hub is shared by the whole run, whereas the server and the application data are
 * rebuilt for each test.
 */
#include "ILiveFakeHub.h"
#include "LYRecordingHubClient.h"
#include "ILiveModule.h"
#include "KTCenterTranslation.h"
#include "LiveCustomMessage.h"
#include "LotteryServices.h"
#include "LYFakeAnchorRoom.h"
#include "LYFakeBusinessServer.h"
#include "LYJsonAnswer.h"
#include "LYModalDialogs.h"
#include "LYRoomOption.h"
#include "LYSessionLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"
#include "VideoRender.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>

using LYTest::waitFor;

namespace {

// Expected texts are looked up at run time in the translation table, so a reworded translation
// does not break the tests.
QString tableText(const char *key)
{
    return KTCenter::LYTranslation::instance()->getTranlation(QLatin1String(key));
}

// Finds the text by the object name Qt gives the label inside a QMessageBox. Without such a label
// the part after the bar stays empty.
QString boxText(QDialog *box)
{
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    return box->windowTitle() + QLatin1Char('|') + (label ? label->text() : QString());
}

// While it lives, answers every message box that opens with OK and
// remembers "title|text".
struct Boxes
{
    QStringList shown;
    QTimer timer;
    // Polling works even when a box blocks its caller, because the box's own nested event loop
    // still fires this timer.
    Boxes()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(LYTest::openDialog())) {
                // The same box can still be found on a later tick, so the property keeps it from
                // being recorded and accepted twice.
                if (!box->isVisible() || box->property("answered").toBool())
                    return;
                box->setProperty("answered", true);
                // The text is taken before accept(), since the code that opened the box may
                // destroy it once it closes.
                shown.append(boxText(box));
                box->accept();
            }
        });
        timer.start(10);
    }
};

using RecordingClient = LYTest::LYRecordingHubClient;

// The anchor, hosting its room.
struct Anchor : LYTest::LYFakeAnchorRoom
{
    Anchor(ILiveFakeHub *hub, std::uint32_t room, const char *id = "anchor") : LYFakeAnchorRoom(hub, room, id)
    {
        QVERIFY(ready);
    }
};

// The appId here differs on purpose from the one init() writes to services.ini, so a test can tell
// which of the two ended up where. The user is inserted without JSON escaping, so it must hold no
// quotes or backslashes.
QString loginRecord(const QString &user = QStringLiteral("clerk"))
{
    return QStringLiteral("{\"userId\": \"%1\", \"pwd\": \"secret-pw\", \"appId\": \"1400000001\"}").arg(user);
}

} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around each test function and each of
// its data rows. State left in hub therefore carries over from one row to the next.
class TestKTLotteryCenterILive : public QObject
{
    Q_OBJECT

    ILiveFakeHub hub;
    // A fresh one per test: scripted answers stay until the server goes.
    std::unique_ptr<LYTest::LYFakeBusinessServer> businessServer;
    std::unique_ptr<LYTest::LYTempAppData> appData;
    // Counts up so that no two tests host the same room on the shared hub. One test also uses its
    // room + 1000, for example 1503 beside 503, which stays clear of the few numbers handed out
    // here.
    std::uint32_t nextRoom = 500;

    // The module is the last member and so is destroyed first, while the window, the renderer and
    // the counter its callback writes to still exist.
    struct Module
    {
        QWidget window;
        VideoRender *render = new VideoRender(&window);
        // Not owned here: it points at the client handed to the module and is usable only as long
        // as the module keeps that client.
        RecordingClient *client;
        int ended = 0;
        std::unique_ptr<ILiveModule> module;
        explicit Module(ILiveFakeHub *hub)
        {
            auto c = std::make_unique<RecordingClient>(hub);
            // The pointer must be taken before the move below, which leaves c empty.
            client = c.get();
            ILiveModuleOptions o;
            // Set before the module is built, because a refused SDK start already calls it during
            // construction.
            o.endProgram = [this] { ++ended; };
            module = std::make_unique<ILiveModule>(&window, render, std::move(c), o);
        }
        bool login(const QString &user = QStringLiteral("clerk"))
        {
            module->setLoginInfo(loginRecord(user));
            return waitFor([&] { return module->loginState() == ILiveModule::LoggedIn; });
        }
        // The spy is in place before joinRoom() so that an early signal is not missed. Success
        // needs exactly one connectSucceed and user type 2; before a join the type is -1.
        bool join(std::uint32_t room)
        {
            QSignalSpy joined(module.get(), &ILiveModule::connectSucceed);
            module->joinRoom(QString::number(room));
            return waitFor([&] { return joined.count() == 1 && module->userType() == 2; });
        }
    };

    // Only scripts the server's next answers, with total always matching the list's length. The
    // module learns of it when it next asks for the list, for instance through sxbRoomIdList().
    void memberList(const QJsonArray &ids)
    {
        businessServer->setAnswer(QStringLiteral("live"), QStringLiteral("roomidlist"),
                           LYTest::jsonAnswer({{QStringLiteral("errorCode"), 0},
                                               {QStringLiteral("data"), QJsonObject{{QStringLiteral("total"), ids.size()},
                                                                                    {QStringLiteral("idlist"), ids}}}}));
    }

private slots:
    void initTestCase()
    {
        // A short frame period lets video tests see several frames within a brief wait: 200 ms
        // covers about ten.
        hub.setFramePeriodMs(20);
    }

    void init()
    {
        // The server has to listen before its base address is written to the settings, and both
        // must be done before a test builds its Module.
        businessServer = std::make_unique<LYTest::LYFakeBusinessServer>();
        QVERIFY(businessServer->listen());
        appData = std::make_unique<LYTest::LYTempAppData>();
        appData->writeServices({{LotteryServices::businessKey(), businessServer->base()}});
        QFile f(appData->file(QStringLiteral("Deveruv/services.ini")));
        // Append mode keeps the entries already in the file, and the leading newline starts the
        // new section on its own line.
        QVERIFY(f.open(QIODevice::Append));
        f.write("\n[ILive]\nappId=1400000002\naccountType=1\n");
        f.close();
        // Clears devices that an earlier test or data row left in the shared hub.
        hub.setCameras({});
        hub.setPlayers({});
    }

    void cleanup()
    {
        appData.reset();
        businessServer.reset();
    }

    // Login at the business server and the SDK, with the launch's account
    // and application id; neither the password nor the signature or token
    // reaches the log.
    void logsInWithoutLeakingSecrets()
    {
        // Capturing starts before the module exists, so everything logged during its construction
        // and login is included.
        auto log = LYTest::captureSessionLog();
        Module m(&hub);
        QCOMPARE(m.module->appId(), 1400000002);
        QVERIFY(m.login());
        const QJsonObject body = businessServer->lastBody(QStringLiteral("account"), QStringLiteral("login"));
        QCOMPARE(body.value(QStringLiteral("id")).toString(), QStringLiteral("clerk"));
        QCOMPARE(body.value(QStringLiteral("pwd")).toString(), QStringLiteral("secret-pw"));
        QCOMPARE(body.value(QStringLiteral("appid")).toString(), QStringLiteral("1400000001"));
        QCOMPARE(m.client->userId(), QStringLiteral("clerk"));
        const QString text = log->text();
        // Proves that the login was captured at all; with an empty log the two negative checks
        // below would pass without meaning.
        QVERIFY(text.contains(QStringLiteral("---login success!---")));
        QVERIFY(!text.contains(QStringLiteral("secret-pw")));
        QVERIFY(!text.contains(QStringLiteral("tok-clerk")));
        QCOMPARE(m.ended, 0);
    }

    void failedLogins_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("title");
        QTest::newRow("business server") << "account/login" << tableText("LCLoginServerError");
        QTest::newRow("sdk") << "iLiveLogin" << tableText("LCLoginError");
    }
    void failedLogins()
    {
        QFETCH(QString, operation);
        QFETCH(QString, title);
        Module m(&hub);
        // The slash picks the side that fails: "account/login" scripts an error on the business
        // server, while "iLiveLogin" makes the hub refuse that SDK operation.
        if (operation.contains(QLatin1Char('/')))
            businessServer->setError(QStringLiteral("account"), QStringLiteral("login"), 40, QStringLiteral("bad"));
        else
            hub.failNext(operation, 77, QStringLiteral("refused"));
        Boxes boxes;
        m.module->setLoginInfo(loginRecord());
        QVERIFY(waitFor([&] { return !boxes.shown.isEmpty(); }));
        // Including the bar makes this match the whole title and not just its beginning. The
        // message after it is left open.
        QVERIFY2(boxes.shown.first().startsWith(title + QLatin1Char('|')), qPrintable(boxes.shown.first()));
        QCOMPARE(m.module->loginState(), int(ILiveModule::LoggedOut));
    }

    // A start the SDK refuses ends the program quietly.
    void initFailureEndsWithoutBox()
    {
        // Must come before the Module, whose constructor starts the SDK. That is also why ended is
        // compared below without waiting.
        hub.failNext(QStringLiteral("iLiveInit"), 1, QStringLiteral("no"));
        Boxes boxes;
        Module m(&hub);
        QCOMPARE(m.ended, 1);
        // Gives a late box about ten ticks of the Boxes timer to be noticed.
        QTest::qWait(100);
        QVERIFY(boxes.shown.isEmpty());
    }

    // Joining: the report, the room as "LiveGuest", the announcement to the
    // room, the main program's camera (case aside), else the first camera.
    void joinsAsGuestWithVirtualCamera_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("opened");
        // Devices get ids by position, so "deveruv" at index 1 becomes cam-1 and must win over
        // cam-0. With no matching name cam-0 is expected, and with no camera nothing may be
        // opened.
        QTest::newRow("named") << QStringList{"USB Cam", "deveruv"} << "cam-1";
        QTest::newRow("first") << QStringList{"USB Cam", "Other"} << "cam-0";
        QTest::newRow("none") << QStringList{} << "";
    }
    void joinsAsGuestWithVirtualCamera()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, opened);
        std::vector<ilive::Device> cams;
        for (int i = 0; i < names.size(); ++i)
            cams.push_back({QStringLiteral("cam-%1").arg(i).toStdString(), names.at(i).toStdString()});
        hub.setCameras(cams);
        const std::uint32_t room = nextRoom++;
        Anchor anchor(&hub, room);
        Module m(&hub);
        QVERIFY(m.login());
        QCOMPARE(m.module->userType(), -1);
        QVERIFY(m.join(room));
        const QJsonObject report = businessServer->lastBody(QStringLiteral("live"), QStringLiteral("reportmemid"));
        QCOMPARE(report.value(QStringLiteral("roomnum")).toInt(), int(room));
        // Joining reports role 0 with operate 0; leaving, checked in quitReplies(), reports role 2
        // with operate 1.
        QCOMPARE(report.value(QStringLiteral("role")).toInt(), 0);
        QCOMPARE(report.value(QStringLiteral("operate")).toInt(), 0);
        QCOMPARE(report.value(QStringLiteral("token")).toString(), QStringLiteral("tok-clerk"));
        QCOMPARE(hub.role(room, QStringLiteral("clerk")), QStringLiteral("LiveGuest"));
        QCOMPARE(m.module->roomNumber(), int(room));
        // The announcement travels through the hub to the anchor's client, so it may arrive after
        // the join itself is complete.
        QVERIFY(waitFor([&] { return anchor.custom.contains({int(ILiveModule::MemberJoined), QStringLiteral("clerk")}); }));
        QCOMPARE(m.client->cameraOpen(), !opened.isEmpty());
        // Compares the whole list, so a second attempt to open a camera would fail the test too.
        QCOMPARE(m.client->opened, opened.isEmpty() ? QStringList() : QStringList{opened});
        if (!opened.isEmpty())
            QCOMPARE(m.module->cameras().size(), names.size());
        QVERIFY(waitFor([&] { return businessServer->calls().contains(QStringLiteral("live/roomidlist")); }));
    }

    // Before the member list names the anchor any member's camera shows;
    // afterwards only the anchor's.
    void showsOnlyTheAnchorOnceListed()
    {
        hub.setCameras({{"cam", "deveruv"}});
        const std::uint32_t room = nextRoom++;
        Anchor anchor(&hub, room);
        // This helper starts out hosting a room of its own; it must leave that one before it can
        // enter the tested room as a guest.
        Anchor other(&hub, room + 1000, "other");
        Module m(&hub);
        QVERIFY(m.login());
        QVERIFY(m.join(room));
        // Another guest in the same room, with its camera on.
        other.client.quitRoom([](void *) {}, [](int, const char *, void *) {}, &other);
        // quitRoom() completes later, so the next join waits until the client reports room 0.
        QVERIFY(waitFor([&] { return other.client.room() == 0; }));
        other.client.joinRoom(LYTest::roomOption(room, "LiveGuest", &other), [](void *) {}, [](int, const char *, void *) {}, &other);
        QVERIFY(waitFor([&] { return other.client.room() == room; }));
        other.client.openCamera("cam");
        QVERIFY(waitFor([&] { return m.render->identifier() == "other"; }));

        // Role 1 marks the anchor and role 0 a guest. The answer has to be scripted before the
        // module asks for the list.
        memberList({QJsonObject{{QStringLiteral("id"), QStringLiteral("anchor")}, {QStringLiteral("role"), 1}},
                    QJsonObject{{QStringLiteral("id"), QStringLiteral("other")}, {QStringLiteral("role"), 0}}});
        m.module->sxbRoomIdList();
        // A count of 2 shows that the list has been taken in before the anchor's camera starts.
        QVERIFY(waitFor([&] { return m.module->memberCount() == 2; }));
        anchor.client.openCamera("cam");
        QVERIFY(waitFor([&] { return m.render->identifier() == "anchor"; }));
        // The other guest's camera is still on, so this leaves time for its frames to take the
        // picture back if they were accepted.
        QTest::qWait(200);
        QCOMPARE(m.render->identifier(), QByteArray("anchor"));
    }

    void failedJoinReportFinishesOnce()
    {
        Module m(&hub);
        QVERIFY(m.login());
        businessServer->setError(QStringLiteral("live"), QStringLiteral("reportmemid"), 30, QStringLiteral("no"));
        Boxes boxes;
        QSignalSpy finished(m.module.get(), &ILiveModule::requestFinish);
        m.module->joinRoom(QStringLiteral("777"));
        QVERIFY(waitFor([&] { return finished.count() == 1; }));
        // waitFor() returns at the first signal; the extra time would reveal a second one.
        QTest::qWait(100);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(m.module->userType(), -1);
        // value(0) gives an empty string when no box was shown, so the check fails cleanly where
        // first() would be invalid on an empty list.
        QVERIFY(boxes.shown.value(0).startsWith(tableText("LCJoinRoomError") + QLatin1Char('|')));
    }

    // Leaving: codes 0 and 10010 leave the room; any other code shows its box
    // and still ends the leave, so a waiting close goes on.
    void quitReplies_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("ok") << 0 << true;
        QTest::newRow("room gone") << 10010 << true;
        QTest::newRow("refused") << 55 << false;
    }
    void quitReplies()
    {
        QFETCH(int, code);
        QFETCH(bool, leaves);
        const std::uint32_t room = nextRoom++;
        Anchor anchor(&hub, room);
        Module m(&hub);
        QVERIFY(m.login());
        QVERIFY(m.join(room));
        // Scripted only after the join, because joining and leaving both use live/reportmemid and
        // an earlier error would hit the join.
        if (code != 0)
            businessServer->setError(QStringLiteral("live"), QStringLiteral("reportmemid"), code, QStringLiteral("x"));
        Boxes boxes;
        QSignalSpy finished(m.module.get(), &ILiveModule::requestFinish);
        QSignalSpy hungUp(m.module.get(), &ILiveModule::connectHangUp);
        m.module->liveQuitRoom();
        QVERIFY(waitFor([&] { return finished.count() == 1; }));
        const QJsonObject report = businessServer->lastBody(QStringLiteral("live"), QStringLiteral("reportmemid"));
        QCOMPARE(report.value(QStringLiteral("operate")).toInt(), 1);
        QCOMPARE(report.value(QStringLiteral("role")).toInt(), 2);
        QCOMPARE(hungUp.count(), leaves ? 1 : 0);
        // After a refusal the user is still a member of the hub's room, although requestFinish has
        // been emitted.
        QCOMPARE(hub.members(room).contains(QStringLiteral("clerk")), !leaves);
        if (!leaves)
            QVERIFY(boxes.shown.value(0).startsWith(tableText("LCJoinerQuitRoomError") + QLatin1Char('|')));
    }

    void anchorLeavingAndMembers()
    {
        const std::uint32_t room = nextRoom++;
        Anchor anchor(&hub, room);
        Module m(&hub);
        QVERIFY(m.login());
        QVERIFY(m.join(room));
        QVERIFY(waitFor([&] { return businessServer->calls().count(QStringLiteral("live/roomidlist")) >= 1; }));
        // Lets the answer to the list request settle, so that it does not change the count after
        // before has been read.
        QTest::qWait(100);
        const int before = m.module->memberCount();
        // Both messages name the same user, so the expected total is before + 1 and not before +
        // 2.
        anchor.send(ILiveModule::MemberJoined, QStringLiteral("newcomer"));
        anchor.send(ILiveModule::MemberJoined, QStringLiteral("newcomer"));
        QVERIFY(waitFor([&] { return m.module->memberCount() == before + 1; }));

        Boxes boxes;
        QSignalSpy quit(m.module.get(), &ILiveModule::anchorQuitRoomSignal);
        anchor.send(ILiveModule::HostQuit, QStringLiteral("anchor"));
        QVERIFY(waitFor([&] { return !boxes.shown.isEmpty(); }));
        // Not waited for: the signal must have been emitted once by the time the box is recorded.
        QCOMPARE(quit.count(), 1);
        QCOMPARE(boxes.shown.first(), tableText("LAnchorQuitRoom") + QLatin1Char('|') + tableText("LAnchorQuitedRoom"));
    }

    void speakerAndMicrophone()
    {
        Module m(&hub);
        Boxes boxes;
        // init() left the hub without players, and this test neither logs in nor joins a room.
        m.module->setAudioEnable(true); // no player: nothing, no box
        QTest::qWait(50);
        QVERIFY(boxes.shown.isEmpty());
        hub.failNext(QStringLiteral("getMicList"), 9, QStringLiteral("x"));
        m.module->setMicEnable(true);
        QVERIFY(waitFor([&] { return !boxes.shown.isEmpty(); }));
        QVERIFY(boxes.shown.first().startsWith(QStringLiteral("Error|")));
        QVERIFY(boxes.shown.first().contains(tableText("getMicListFailed")));
    }

    void logoutAndForcedOffline()
    {
        Module m(&hub);
        QVERIFY(m.login(QStringLiteral("clerk2")));
        QSignalSpy out(m.module.get(), &ILiveModule::logoutFinish);
        m.module->sxbLogout();
        QVERIFY(waitFor([&] { return out.count() == 1; }));
        QCOMPARE(m.module->loginState(), int(ILiveModule::LoggedOut));

        // Logs in again on the same module, which shows that a logout leaves it usable for another
        // user.
        QVERIFY(m.login(QStringLiteral("clerk3")));
        Boxes boxes;
        hub.forceOffline(QStringLiteral("clerk3"));
        // The box text is read only after the program end was requested, so the box must have been
        // shown and recorded by then.
        QVERIFY(waitFor([&] { return m.ended == 1; }));
        QCOMPARE(boxes.shown.value(0), tableText("LOffLine") + QLatin1Char('|') + tableText("LOffLineMsg"));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
LY_TEST_MAIN(TestKTLotteryCenterILive)
#include "tst_KTLotteryCenterILive.moc"
