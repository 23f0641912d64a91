/*
 * Tests how the console program starts and stops, with fakes for the room service hub, the
 * business server, the lottery service, the host block and the secret store. Most tests build a
 * Startup, which writes the service addresses and then creates the ILiveGlobal that reads them.
 * Starting a broadcast runs a chain of login, room creation and reports that ends with the
 * heartbeat, and closing undoes it. The last tests cover the single-instance claim and the real
 * executable run as a child process. The hub and the business server are shared by the tests, so
 * call lists are compared from a remembered position.
 */
#include "AnchorFixture.h"
#include "ILiveFakeHub.h"
#include "ILiveGlobal.h"
#include "KTTranslation.h"
#include "LYFreePort.h"
#include "LotteryRuntime.h"
#include "LYFakeBusinessServer.h"
#include "LYModalDialogs.h"
#include "LYTestMain.h"
#include "platform/LYInstanceLock.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QStackedWidget>
#include <QTcpServer>

using LYTest::waitFor;

namespace {

// services.ini's room-service identity, beside the addresses the kit writes.
void addRoomService(const LYTest::LYTempAppData &appData)
{
    // Append keeps the addresses already in the file, so this has to run after writeServices. The
    // leading newline starts the section on a line of its own. A failed QVERIFY here leaves only
    // this helper; the calling test carries on.
    QFile f(appData.file(QStringLiteral("Deveruv/services.ini")));
    QVERIFY(f.open(QIODevice::Append));
    f.write("\n[ILive]\nappId=1400000001\naccountType=1\n");
}

// Expected texts come from the translation table by key, so the comparisons don't depend on the
// wording of the table.
QString tableText(const char *key)
{
    return KTTranslation::instance()->getTranlation(QLatin1String(key));
}

// A room service that reports a device result while it initialises, through
// whichever callback is registered by then, and records the order of the
// registrations and the initialisation.
class ReportsWhileStarting : public ILiveFakeClient
{
public:
    using ILiveFakeClient::ILiveFakeClient;
    int iLiveInit(int appId, int accountType, int flag) override
    {
        calls.append(QStringLiteral("init"));
        const int result = ILiveFakeClient::iLiveInit(appId, accountType, flag);
        // The report is made inside the init call itself. If no callback has been registered by
        // then, nothing is sent and nothing is kept for later, so a wrong order shows up as a
        // missing effect in the room widget.
        if (m_reportDevice)
            m_reportDevice(ilive::OpenExternalCapture, 0, m_reportCtx);
        return result;
    }
    void setMessageCallback(ilive::MessageCallback fn, void *ctx) override
    {
        calls.append(QStringLiteral("message"));
        ILiveFakeClient::setMessageCallback(fn, ctx);
    }
    void setForceOfflineCallback(ilive::ForceOfflineCallback fn) override
    {
        calls.append(QStringLiteral("forceOffline"));
        ILiveFakeClient::setForceOfflineCallback(fn);
    }
    void setRemoteVideoCallback(ilive::RemoteVideoCallback fn, void *ctx) override
    {
        calls.append(QStringLiteral("remoteVideo"));
        ILiveFakeClient::setRemoteVideoCallback(fn, ctx);
    }
    void setDeviceOperationCallback(ilive::DeviceOperationCallback fn, void *ctx) override
    {
        // Keeps its own copy of the function and context for iLiveInit to use, and still passes
        // both on so that the fake behaves as usual.
        calls.append(QStringLiteral("deviceOperation"));
        m_reportDevice = fn;
        m_reportCtx = ctx;
        ILiveFakeClient::setDeviceOperationCallback(fn, ctx);
    }
    QStringList calls;

private:
    ilive::DeviceOperationCallback m_reportDevice = nullptr;
    void *m_reportCtx = nullptr;
};

} // namespace

class TestKTAnchorStartup : public QObject
{
    Q_OBJECT

    ILiveFakeHub hub;
    // Lives as long as the test object, so recorded calls and changed answers carry over from one
    // test to the next. A test that changes an answer has to put it back.
    LYTest::LYFakeBusinessServer business;

    // The start-up object against the fakes: the hub in this process, the
    // business server, the lottery service and the host block.
    struct Startup
    {
        // Members are destroyed in reverse order, so global goes first, while the settings,
        // service, events, block and store it was given still exist. Keep it last.
        LYTest::LYTempAppData appData;
        LYTest::LYFakeLotteryService service;
        ILiveEvent events{LYTest::fastWorker()};
        LYTest::LYFakeHostBlock block;
        LYTest::LYFakeSecretStore secrets;
        std::unique_ptr<ILiveGlobal> global;

        Startup(ILiveFakeHub *hub, LYTest::LYFakeBusinessServer &business, const char *tag,
                const QString &record = AnchorTest::userRecord(), std::unique_ptr<ILiveFakeClient> client = nullptr)
            : block(LYTest::LYFakeHostBlock::uniqueName(tag))
        {
            // The service listens before its base address is written to the settings, and
            // everything is written before ILiveGlobal is built further down.
            service.listen();
            service.setStaffList({QStringLiteral("{\"id\": \"staff-0\", \"nickname\": \"s\", \"status\": \"0\"}")});
            appData.writeServices({{LotteryServices::consoleKey(), service.base()},
                                   {LotteryServices::businessKey(), business.base()}});
            addRoomService(appData);
            LiveAnchorWelfareOptions o;
            o.events = &events;
            o.hostBlock.name = LYTest::LYFakeHostBlock::uniqueName(tag);
            o.hostBlock.retryMs = 2;
            o.secrets = &secrets;
            o.openUrl = [](const QUrl &) {};
            // Without a client of its own, a test gets the plain fake on the shared hub. Either
            // way ownership moves into ILiveGlobal.
            if (!client)
                client = std::make_unique<ILiveFakeClient>(hub);
            global = std::make_unique<ILiveGlobal>(record, std::move(client), o);
            global->setCloseWaitMs(50);
        }
    };

private slots:
    // Qt Test runs this once before the first test, and a failure here skips the rest, so the
    // tests can take the business server's address as valid.
    void initTestCase()
    {
        QVERIFY(business.listen());
    }

    void startsFromRecordOrLogin()
    {
        Startup with(&hub, business, "rec");
        QCOMPARE(ILiveGlobal::instance(), with.global.get());
        QCOMPARE(with.global->window()->findChild<QStackedWidget *>(QStringLiteral("stackedWidget_main"))->currentIndex(),
                 int(LiveAnchorWelfare::ListPage));
        // instance() refers to a single object for the whole process, so each Startup is torn down
        // before the next is built. Resetting must also clear the pointer.
        with.global.reset();
        QCOMPARE(ILiveGlobal::instance(), nullptr);

        Startup without(&hub, business, "norec", QString());
        QCOMPARE(without.global->window()->findChild<QStackedWidget *>(QStringLiteral("stackedWidget_main"))->currentIndex(),
                 int(LiveAnchorWelfare::LoginPage));
        without.global.reset();

        // The main program's record is read like any text from outside:
        // one that names a key twice names nobody.
        Startup twice(&hub, business, "twice",
                      QStringLiteral(R"({"username":["x"],"username":"anchor-sdk","password":"room-pw"})"));
        // username occurs once as an array and once as a string. Neither is picked: the session's
        // id stays empty.
        QCOMPARE(twice.global->session().id, QString());
    }

    // Start-live: logins, room created and reported, member reported, the
    // heartbeat running; the window knows the room. Closing leaves the room
    // and logs out once.
    void roomChainAndClose()
    {
        Startup s(&hub, business, "chain");
        // Earlier tests have already left calls on the shared server, so this test's own calls
        // start at this position.
        const int before = business.calls().size();
        s.global->window()->on_pushButton_startLive_clicked();
        QVERIFY(waitFor([&] { return s.global->live()->heartbeatRunning(); }));
        // Only the first four calls are compared, since the heartbeat is running by now and may
        // add more behind them.
        QCOMPARE(business.calls().mid(before, 4),
                 (QStringList{"account/login", "live/create", "live/reportroom", "live/reportmemid"}));
        const QJsonObject login = business.lastBody(QStringLiteral("account"), QStringLiteral("login"));
        QCOMPARE(login.value(QStringLiteral("id")).toString(), QStringLiteral("anchor-sdk"));
        QCOMPARE(login.value(QStringLiteral("pwd")).toString(), QStringLiteral("room-pw"));
        QCOMPARE(login.value(QStringLiteral("appid")).toString(), QStringLiteral("1400000001"));
        const std::uint32_t room = s.global->session().roomNum;
        QVERIFY(room != 0);
        QCOMPARE(s.global->window()->roomId(), int(room));
        QCOMPARE(hub.host(room), QStringLiteral("anchor-sdk"));
        QCOMPARE(s.global->loginState(), int(ILiveGlobal::LoggedIn));
        QCOMPARE(s.global->roomTitle(), QStringLiteral("anchor-sdkRoomTitle"));
        const QJsonObject report = business.lastBody(QStringLiteral("live"), QStringLiteral("reportroom"));
        const QJsonObject r = report.value(QStringLiteral("room")).toObject();
        QCOMPARE(r.value(QStringLiteral("groupid")).toString(), QString::number(room));
        QCOMPARE(r.value(QStringLiteral("title")).toString(), QStringLiteral("anchor-sdkRoomTitle"));
        QCOMPARE(report.value(QStringLiteral("token")).toString(), QStringLiteral("tok-anchor-sdk"));
        QCOMPARE(s.global->live()->userType(), int(Live::Host));

        s.global->closeEvent();
        // The exit report is checked without waiting, so it must have reached the server by the
        // time closeEvent returns. The logout may still be under way, hence the polling after it.
        QVERIFY(business.calls().contains(QStringLiteral("live/exitroom")));
        QVERIFY(waitFor([&] { return s.global->loginState() == ILiveGlobal::LoggedOut; }));
        QVERIFY(!hub.members(room).contains(QStringLiteral("anchor-sdk")));
        // Taken once the logout is complete, so an equal count after the second closeEvent shows
        // that closing again sends no further request.
        const int calls = business.calls().size();
        s.global->closeEvent();
        QCOMPARE(business.calls().size(), calls);
    }

    // The room service's callbacks are in place before it starts, so what it
    // reports while starting reaches the room widget.
    void callbacksRegisteredBeforeTheServiceStarts()
    {
        auto client = std::make_unique<ReportsWhileStarting>(&hub);
        // The client is about to be moved into ILiveGlobal, so a plain pointer is kept for reading
        // the recorded calls. It is valid for as long as that object lives.
        ReportsWhileStarting *sdk = client.get();
        Startup s(&hub, business, "order", AnchorTest::userRecord(), std::move(client));
        s.global->initSDK(AnchorTest::userRecord());
        QCOMPARE(sdk->calls, (QStringList{"message", "forceOffline", "remoteVideo", "deviceOperation", "init"}));
        // Checked at once, without polling: the device result arrives during init, so the widget
        // must already have acted on it when initSDK returns.
        QVERIFY(s.global->live()->fillFrameRunning());
        // Lets the whole start chain finish before closing, so that the logout below begins from a
        // known state.
        QVERIFY(waitFor([&] { return s.global->live()->heartbeatRunning(); }));
        s.global->closeEvent();
        QVERIFY(waitFor([&] { return s.global->loginState() == ILiveGlobal::LoggedOut; }));
    }

    void failedLoginStopsTheChain()
    {
        Startup s(&hub, business, "fail");
        business.setError(QStringLiteral("account"), QStringLiteral("login"), 40, QStringLiteral("bad"));
        QString title;
        // Armed before the click so that the error box is met as soon as it opens. The first
        // function lets only a message box through; the second notes its title and closes it.
        LYTest::whenOpen([](QDialog *d) { return qobject_cast<QMessageBox *>(d) != nullptr; }, [&](QDialog *box) {
            title = box->windowTitle();
            static_cast<QDialog *>(box)->accept();
        });
        const int before = business.calls().size();
        s.global->window()->on_pushButton_startLive_clicked();
        QVERIFY(waitFor([&] { return !title.isEmpty(); }));
        // Puts a default answer back in place of the error, because the later tests log in through
        // the same server.
        business.setAnswer(QStringLiteral("account"), QStringLiteral("login"), LYTest::LYHttpAnswer());
        QCOMPARE(title, tableText("LSeviceLoginError"));
        QCOMPARE(s.global->loginState(), int(ILiveGlobal::LoggedOut));
        // The login is the only call made: no room is created or reported after it fails.
        QCOMPARE(business.calls().mid(before), QStringList{"account/login"});
    }

    void secondInstanceShowsRunning()
    {
        LYTest::LYTempAppData appData;
        // The claim lasts as long as the returned object is held, so first must stay alive until
        // the second attempt has been refused.
        auto first = ILiveGlobal::claimInstance();
        QVERIFY(first);
        QString shown;
        // Registered beforehand because the refused claim shows its box from within the call.
        // qt_msgbox_label is the object name Qt gives to the text label of a message box.
        LYTest::whenModal([&](QWidget *box) {
            shown = box->windowTitle() + QLatin1Char('|') + box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
            static_cast<QDialog *>(box)->accept();
        });
        QVERIFY(!ILiveGlobal::claimInstance());
        QCOMPARE(shown, tableText("LTips") + QLatin1Char('|') + tableText("Running"));
        first.reset();
        // Succeeds only because first was released just above. This claim is a temporary and is
        // given up at the end of the statement.
        QVERIFY(ILiveGlobal::claimInstance());
    }

    // The program itself, started as the main program starts it: the record
    // opens the lottery page (the session reports online) and leaves the
    // process's command line blank.
    void programStartsFromRecord()
    {
        LYTest::LYTempAppData appData;
        LYTest::LYFakeLotteryService service;
        QVERIFY(service.listen());
        const quint16 hubPort = LYTest::freePort();
        QVERIFY(hubPort != 0);
        appData.writeServices({{LotteryServices::consoleKey(), service.base()},
                               {LotteryServices::businessKey(), business.base()},
                               {LotteryServices::hubKey(), QStringLiteral("tcp://127.0.0.1:%1").arg(hubPort)}});
        addRoomService(appData);
        const QByteArray arg = AnchorTest::userRecord().toUtf8().toBase64();
        QProcess program;
        // The child's output goes straight to the test's own, so its messages show up in the test
        // log.
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(KT_ANCHOR_EXE), {QString::fromLatin1(arg)});
        QVERIFY(program.waitForStarted(30000));
        // The online report shows that the program has decoded its argument and opened the
        // session, so the command line is read only after the program has had its chance to blank
        // it.
        QVERIFY(waitFor([&] { return !service.framesOf(QStringLiteral("LiveReportOnline")).isEmpty(); }));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(program.processId()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        // Sixteen base64 characters stand for the first 12 bytes of the record, so even a short
        // leftover from its start makes this fail.
        QVERIFY(!cmdline.readAll().contains(arg.left(16)));
        // The child is still running and holds the console's claim, so a claim from this process
        // must be refused. It has to come before terminate.
        QVERIFY(LotteryRuntime::claimSingleInstance(LotteryProgram::Console) == nullptr);
        program.terminate();
        QVERIFY(program.waitForFinished(30000));
    }
};

// The moc include below is needed because a class with Q_OBJECT is defined in this source file and
// not in a header.
LY_TEST_MAIN(TestKTAnchorStartup)
#include "tst_KTAnchorStartup.moc"
