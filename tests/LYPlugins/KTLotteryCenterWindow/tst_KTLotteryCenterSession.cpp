#include "CenterSession.h"
#include "LYTestMain.h"

using namespace CenterTest;

class TestKTLotteryCenterSession : public QObject
{
    Q_OBJECT

    ILiveFakeHub hub;
    LYTest::LYFakeBusinessServer business;
    std::uint32_t nextRoom = 900;

private slots:
    void initTestCase()
    {
        QVERIFY(business.listen());
    }

    void reportsOnlineAndFree()
    {
        Session s(&hub, business, "online");
        QVERIFY(s.online());
        const QString online = s.frames(QStringLiteral("LiveReportOnline")).value(0);
        QCOMPARE(LotteryWsProtocol::field(online, QStringLiteral("role")), QStringLiteral("1"));
        QCOMPARE(LotteryWsProtocol::field(online, QStringLiteral("id")), QStringLiteral("staff-1"));
        QCOMPARE(LotteryWsProtocol::field(online, QStringLiteral("SDKId")), QStringLiteral("clerk-staff-1"));
        QCOMPARE(s.service.tokens(), QStringList{"ws-token"});
        s.window()->sendLotteryQueue();
        QVERIFY(waitFor([&] { return !s.frames(QStringLiteral("lotteryqueue")).isEmpty(); }));
        const QJsonObject data = QJsonDocument::fromJson(s.frames(QStringLiteral("lotteryqueue")).first().toUtf8())
                                     .object().value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("queue")).toArray().size(), 0);
    }

    // The service drops the connection: the next frame reopens it, and the
    // clerk reports online and free again.
    void reconnectsAfterADrop()
    {
        Session s(&hub, business, "drop");
        QVERIFY(s.online());
        QCOMPARE(s.frames(QStringLiteral("LiveReportOnline")).size(), 1);
        QSignalSpy dropped(&s.centre->events, &ILiveEvent::ConnectFailure);
        s.service.server().closeClients();
        // Once the worker has seen the drop, its next frame reopens.
        QVERIFY(waitFor([&] { return dropped.count() > 0; }));
        s.window()->sendLotteryQueue();
        QVERIFY(waitFor([&] { return s.frames(QStringLiteral("LiveReportOnline")).size() >= 2; }));
        QVERIFY(waitFor([&] { return s.frames(QStringLiteral("reportFree")).size() >= 2; }));
        QCOMPARE(s.service.tokens(), (QStringList{"ws-token", "ws-token"}));
    }

    // Invitations without a positive room number only leave their address.
    void unusableInvitations_data()
    {
        QTest::addColumn<QString>("room");
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-3";
        QTest::newRow("text") << "abc";
        QTest::newRow("empty") << "";
    }
    void unusableInvitations()
    {
        QFETCH(QString, room);
        Session s(&hub, business, "unusable");
        QVERIFY(s.online());
        s.send(invitation(QStringLiteral("inviter-9"), room));
        QVERIFY(waitFor([&] { return s.window()->relayAddress() == QLatin1String("inviter-9"); }));
        QTest::qWait(150);
        QVERIFY(s.frames(QStringLiteral("reportBusying")).isEmpty());
        QCOMPARE(s.window()->ui()->label_zhubo->text(), tableText("LCnowLiveUser"));
    }

    // An invitation joins the anchor's room; the console hears
    // "joinRoomSuccess"; a second invitation in the room only reports busy
    // and readdresses the relays; leaving tells the console and readdresses
    // them to "0".
    void joinAndLeave()
    {
        Session s(&hub, business, "join");
        QVERIFY(s.online());
        const std::uint32_t room = nextRoom++;
        LYTest::LYFakeAnchorRoom anchor(&hub, room);
        QVERIFY(anchor.ready);
        QVERIFY(waitFor([&] { return s.window()->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
        QVERIFY(s.join(room));
        QCOMPARE(hub.role(room, QStringLiteral("clerk-staff-1")), QStringLiteral("LiveGuest"));
        QVERIFY(waitFor([&] { return !s.relays().isEmpty(); }));
        QCOMPARE(s.relays().first(), qMakePair(QStringLiteral("staff-1"), QStringLiteral("joinRoomSuccess")));
        QCOMPARE(s.frames(QStringLiteral("reportBusying")).size(), 1);
        QCOMPARE(s.window()->ui()->label_zhubo->text(), QStringLiteral("主播A"));
        QVERIFY(!s.window()->ui()->pushButton->isHidden());
        QVERIFY(s.window()->ui()->checkBox_audio->isEnabled());

        s.send(invitation(QStringLiteral("second"), QString::number(room + 50)));
        QVERIFY(waitFor([&] { return s.frames(QStringLiteral("reportBusying")).size() == 2; }));
        QCOMPARE(s.window()->relayAddress(), QStringLiteral("second"));
        QVERIFY(s.window()->inRoom());
        QCOMPARE(hub.role(room, QStringLiteral("clerk-staff-1")), QStringLiteral("LiveGuest"));

        const int frees = s.frames(QStringLiteral("reportFree")).size();
        s.window()->ui()->pushButton->click();
        QVERIFY(waitFor([&] { return s.relays().size() == 2; }));
        QCOMPARE(s.relays().at(1), qMakePair(QStringLiteral("second"), QStringLiteral("quitRoomSuccess")));
        QVERIFY(waitFor([&] { return s.frames(QStringLiteral("reportFree")).size() == frees + 1; }));
        QCOMPARE(s.window()->relayAddress(), QStringLiteral("0"));
        QVERIFY(!s.window()->inRoom());
        QVERIFY(!s.window()->ui()->checkBox_mic->isEnabled());
        QVERIFY(waitFor([&] { return !hub.members(room).contains(QStringLiteral("clerk-staff-1")); }));
        QVERIFY(waitFor([&] { return s.window()->ui()->pushButton->isHidden(); }));
        s.window()->sendLiveRepeater(QStringLiteral("{}"), s.window()->relayAddress());
        QVERIFY(waitFor([&] { return s.relays().size() == 3; }));
        QCOMPARE(s.relays().at(2).first, QStringLiteral("0"));
    }

    // A second invitation while the first room is being joined is ignored:
    // the clerk joins the first room once and tells only its anchor.
    void twoInvitationsWhileJoining()
    {
        Session s(&hub, business, "twojoins", 0, [](LotteryCenterOptions &o) { o.joinWaitMs = 300; });
        QVERIFY(s.online());
        const std::uint32_t first = nextRoom++;
        const std::uint32_t second = nextRoom++;
        LYTest::LYFakeAnchorRoom anchorA(&hub, first, "anchor-a");
        LYTest::LYFakeAnchorRoom anchorB(&hub, second, "anchor-b");
        QVERIFY(anchorA.ready && anchorB.ready);
        QVERIFY(waitFor([&] { return s.window()->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
        s.send(invitation(QStringLiteral("first"), QString::number(first)));
        s.send(invitation(QStringLiteral("second"), QString::number(second)));
        QVERIFY(waitFor([&] { return s.window()->inRoom() && !s.relays().isEmpty(); }));
        // Time for a second join to show, were one under way.
        QTest::qWait(300);
        QCOMPARE(s.window()->relayAddress(), QStringLiteral("first"));
        QCOMPARE(s.relays(), (QList<QPair<QString, QString>>{{"first", "joinRoomSuccess"}}));
        QCOMPARE(s.frames(QStringLiteral("reportBusying")).size(), 1);
        QVERIFY(hub.members(first).contains(QStringLiteral("clerk-staff-1")));
        QVERIFY(!hub.members(second).contains(QStringLiteral("clerk-staff-1")));
        QVERIFY(!s.window()->joining());
    }

    // A join the business server refuses ends the joining state: the next
    // invitation is taken.
    void refusedJoinEndsJoining()
    {
        LYTest::LYFakeBusinessServer server;
        QVERIFY(server.listen());
        Session s(&hub, server, "refusedjoin");
        QVERIFY(s.online());
        QVERIFY(waitFor([&] { return s.window()->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
        CenterTest::Boxes boxes;
        server.setError(QStringLiteral("live"), QStringLiteral("reportmemid"), 30, QStringLiteral("no"));
        s.send(invitation(QStringLiteral("first"), QStringLiteral("12345")));
        QVERIFY(waitFor([&] { return boxes.shown.size() == 1; }));
        QVERIFY(waitFor([&] { return !s.window()->joining(); }));
        QVERIFY(!s.window()->inRoom());
    }

    // A whole session in the log: steps and lengths, never the websocket
    // token, the room password, the server's token or signature, nor the
    // launch record.
    void logsKeepSecretsOut()
    {
        auto log = LYTest::captureSessionLog(LYTest::LYLogCapture::ForwardNothing);
        {
            Session s(&hub, business, "secrets");
            QVERIFY(s.online());
            const std::uint32_t room = nextRoom++;
            LYTest::LYFakeAnchorRoom anchor(&hub, room);
            QVERIFY(waitFor([&] { return s.window()->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
            QVERIFY(s.join(room));
            s.send(purchase(QStringLiteral("s"), 1));
            QVERIFY(waitFor([&] { return s.window()->orderQueue().size() == 1; }));
            s.window()->close();
        }
        const QString text = log->text();
        QVERIFY(text.contains(QStringLiteral("ws recv")));
        for (const QString &secret : {QStringLiteral("ws-token"), QStringLiteral("clerk-pw"),
                                      QStringLiteral("tok-clerk-staff-1"), QStringLiteral("sig-clerk-staff-1"),
                                      QString::fromLatin1(CenterTest::launchRecord().toUtf8().toBase64().left(24))})
            QVERIFY2(!text.contains(secret), qPrintable(secret));
    }

    // The anchor leaving the room takes the clerk out the same way.
    void anchorLeaving()
    {
        Session s(&hub, business, "anchorquit");
        QVERIFY(s.online());
        const std::uint32_t room = nextRoom++;
        LYTest::LYFakeAnchorRoom anchor(&hub, room);
        QVERIFY(waitFor([&] { return s.window()->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
        QVERIFY(s.join(room));
        CenterTest::Boxes boxes;
        anchor.send(ILiveModule::HostQuit, QStringLiteral("anchor"));
        QVERIFY(waitFor([&] { return !s.window()->inRoom(); }));
        QVERIFY(waitFor([&] { return s.relays().size() == 2; }));
        QCOMPARE(s.relays().at(1).second, QStringLiteral("quitRoomSuccess"));
        QVERIFY(waitFor([&] { return boxes.shown.size() == 1; }));
    }

    // The pong wait: answered pings show nothing; unanswered outside a room
    // nothing visible; unanswered in a room one box, then the clerk leaves.
    void pongTimeOut()
    {
        // Pings two seconds apart, each to be answered within 1.5 s (a
        // loaded machine can hold an answered pong back for most of a
        // second). Every ping restarts the wait, so it must be the shorter.
        Session s(&hub, business, "pong", 2000, [](LotteryCenterOptions &o) { o.pongTimeoutMs = 1500; });
        QVERIFY(s.online());
        CenterTest::Boxes boxes;
        QTest::qWait(2500);
        QVERIFY(boxes.shown.isEmpty());

        s.service.setAnswerPings(false);
        QTest::qWait(3500);
        QVERIFY(boxes.shown.isEmpty());

        const std::uint32_t room = nextRoom++;
        LYTest::LYFakeAnchorRoom anchor(&hub, room);
        QVERIFY(waitFor([&] { return s.window()->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
        s.service.setAnswerPings(true);
        QVERIFY(s.join(room));
        s.service.setAnswerPings(false);
        QVERIFY(waitFor([&] { return !s.window()->inRoom(); }));
        QVERIFY(waitFor([&] { return s.relays().size() == 2; }));
        QCOMPARE(s.relays().at(1).second, QStringLiteral("quitRoomSuccess"));
        QTest::qWait(800);
        QCOMPARE(boxes.shown, QStringList{tableText("LTips") + QLatin1Char('|') + tableText("wsDisconnect")});
    }

    // Closing in a room waits for the leave, but never longer than its
    // bound, and a refused quit report ends the wait at once. An answer, or
    // a refusal, ends the wait while its bound, far longer, still runs.
    void closingWaitsForTheLeave_data()
    {
        QTest::addColumn<QString>("quitReport");
        QTest::addColumn<int>("leaveWaitMs");
        QTest::newRow("answered") << "ok" << LYTest::LYCallWatch::kOutlastsMs;
        QTest::newRow("refused") << "refused" << LYTest::LYCallWatch::kOutlastsMs;
        QTest::newRow("silent") << "stall" << 2500;
    }
    void closingWaitsForTheLeave()
    {
        QFETCH(QString, quitReport);
        QFETCH(int, leaveWaitMs);
        LYTest::LYFakeBusinessServer server;
        QVERIFY(server.listen());
        Session s(&hub, server, "close", 0, [leaveWaitMs](LotteryCenterOptions &o) { o.leaveWaitMs = leaveWaitMs; });
        QVERIFY(s.online());
        const std::uint32_t room = nextRoom++;
        LYTest::LYFakeAnchorRoom anchor(&hub, room);
        QVERIFY(waitFor([&] { return s.window()->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
        QVERIFY(s.join(room));
        if (quitReport == QLatin1String("refused"))
            server.setError(QStringLiteral("live"), QStringLiteral("reportmemid"), 70, QStringLiteral("no"));
        else if (quitReport == QLatin1String("stall"))
            server.stall(QStringLiteral("live"), QStringLiteral("reportmemid"));
        CenterTest::Boxes boxes;
        QElapsedTimer t;
        t.start();
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { s.window()->close(); }),
                 "the close waited out the leave's bound");
        const qint64 took = t.elapsed();
        if (quitReport == QLatin1String("ok"))
            QVERIFY(!hub.members(room).contains(QStringLiteral("clerk-staff-1")));
        // Silent: the bound ends the wait, never sooner (a lower bound only,
        // which a loaded machine cannot break).
        if (quitReport == QLatin1String("stall"))
            QVERIFY2(took >= 2400, qPrintable(QString::number(took)));
        QVERIFY(waitFor([&] { return server.calls().contains(QStringLiteral("account/logout")); }));
    }

    // The anchor's picture: kept in the image folder under the nickname and
    // the address's last four characters, replaced on a second join; a
    // nickname with separators stays inside the folder.
    void anchorPicture_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "主播A" << "/a.png" << "主播A.png";
        QTest::newRow("long extension") << "B" << "/b.jpeg" << "Bjpeg";
        QTest::newRow("separators") << "..\\x/y" << "/c.png" << ".._x_y.png";
    }
    void anchorPicture()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, path);
        QFETCH(QString, file);
        LYTest::LYFakeHttpServer images;
        QVERIFY(images.listen());
        const QByteArray png = LYTest::png(40, 20);
        images.setHandler([png](const LYTest::LYHttpRequest &) { return LYTest::LYHttpAnswer::make(200, png, "image/png"); });
        Session s(&hub, business, "avatar");
        QVERIFY(s.online());
        const std::uint32_t room = nextRoom++;
        LYTest::LYFakeAnchorRoom anchor(&hub, room);
        const QString address = images.urlText(path);
        for (int round = 0; round < 2; ++round) {
            s.window()->resetDrawView();
            s.window()->joinAnchorRoom(invitation(QStringLiteral("staff-1"), QString::number(room), nickname, address));
            QVERIFY(waitFor([&] { return !s.window()->ui()->label_user_icon->pixmap(Qt::ReturnByValue).isNull()
                                          && s.window()->ui()->label_user_icon->pixmap(Qt::ReturnByValue).toImage().pixel(17, 17) == qRgb(255, 0, 0); }));
        }
        const QDir folder(CenterFiles::imageFolder());
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{file});
        QCOMPARE(QFileInfo(folder.filePath(file)).size(), qint64(png.size()));
    }
};

LY_TEST_MAIN(TestKTLotteryCenterSession)
#include "tst_KTLotteryCenterSession.moc"
