// The chat receiver against loopback fakes of the web host, the chat-info
// host and the chat server.
#include "LYEndingSession.h"
#include "LYLogCapture.h"
#include "LYTestMain.h"
#include "PandaRig.h"
#include "LYSessionLogCapture.h"

#include <QJsonArray>
#include <QUrlQuery>

using LYTest::LYFakePandaServer;
using LYTest::LYFakePandaWeb;
using LYTest::LYHttpRequest;

namespace {

QString queryValue(const LYHttpRequest &r, const char *name)
{
    return r.queryItems().queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}

} // namespace

class TestPandaDM : public QObject
{
    Q_OBJECT
    // Everything the debug output shows, from every thread.
    std::unique_ptr<LYTest::LYLogCapture> m_output;

private slots:
    void initTestCase() { m_output = LYTest::captureSessionLog(); }
    void cleanupTestCase() { m_output.reset(); }

    // The chat room on the web host, the chat-info host with its values, the
    // server it names, and the login with the chat-info host's credentials.
    void startLooksUpConnectsAndLogsIn()
    {
        PandaRig rig;
        QVERIFY(rig.setUp());
        rig.chat.expectLogin(QString::fromLatin1(LYFakePandaWeb::kRid), QString::fromLatin1(LYFakePandaWeb::kAppid),
                             QString::number(LYFakePandaWeb::kChatTs), QString::fromLatin1(LYFakePandaWeb::kChatSign),
                             QString::fromLatin1(LYFakePandaWeb::kAuthType));
        const qint64 before = LYDanMuRecord::timeNow().toLongLong();
        rig.dm->startDanMu(rig.room());
        QCOMPARE(rig.statusLines(), pandaStartLines(true).mid(0, 2));
        QVERIFY(rig.chat.waitForLogins());
        QTRY_COMPARE(rig.statusLines(), pandaStartLines(true));
        QTRY_VERIFY(rig.dm->isKeepAliveActive());
        const qint64 after = LYDanMuRecord::timeNow().toLongLong();

        const QList<LYHttpRequest> rooms = rig.web.server().requests();
        QCOMPARE(rooms.size(), 1);
        QCOMPARE(rooms.at(0).path, QStringLiteral("/ajax_chatroom"));
        QCOMPARE(queryValue(rooms.at(0), "roomid"), QString::fromLatin1(LYFakePandaWeb::kRoomId));
        const QList<LYHttpRequest> infos = rig.chatInfo.server().requests();
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos.at(0).path, QStringLiteral("/chatroom/getinfo"));
        const LYHttpRequest &info = infos.at(0);
        QCOMPARE(queryValue(info, "rid"), QString::fromLatin1(LYFakePandaWeb::kRid));
        QCOMPARE(queryValue(info, "roomid"), QString::fromLatin1(LYFakePandaWeb::kRoomId));
        QCOMPARE(queryValue(info, "retry"), QStringLiteral("0"));
        QCOMPARE(queryValue(info, "sign"), QString::fromLatin1(LYFakePandaWeb::kRoomSign));
        // The room's time with all its digits.
        QCOMPARE(queryValue(info, "ts"), QString::number(LYFakePandaWeb::kRoomTs));
        for (const LYHttpRequest &r : {rooms.at(0), info}) {
            const qint64 stamp = queryValue(r, "_").toLongLong();
            QVERIFY2(stamp >= before && stamp <= after, qPrintable(r.query));
            QCOMPARE(r.method, QByteArray("GET"));
            QVERIFY(!r.hasHeader("Cookie"));
        }

        const QList<LYFakePandaServer::Frame> frames = rig.chat.frames();
        QCOMPARE(frames.at(0).kind, LYFakePandaServer::loginKind());
        QCOMPARE(LYFakePandaServer::announcedLength(frames.at(0)), frames.at(0).payload.size());
        QCOMPARE(rig.chat.frames(LYFakePandaServer::refusedLoginKind()).size(), 0);
        QCOMPARE(rig.chat.connectionCount(), 1);
    }

    // Request values are encoded: odd credentials stay one query value each.
    void credentialsAreEncodedInTheQuery()
    {
        PandaRig rig;
        QVERIFY(rig.setUp());
        rig.web.server().setAnswer("GET", "/ajax_chatroom",
                                   LYTest::LYHttpAnswer::make(200, R"({"data":{"rid":"12","sign":"a&ts=1#x y+z","ts":"9"}})",
                                                              "application/json"));
        QVERIFY(rig.startAndLogIn());
        const LYHttpRequest info = rig.chatInfo.server().requests().value(0);
        QCOMPARE(queryValue(info, "sign"), QStringLiteral("a&ts=1#x y+z"));
        QCOMPARE(queryValue(info, "ts"), QStringLiteral("9"));
        QCOMPARE(queryValue(info, "rid"), QStringLiteral("12"));
        QCOMPARE(info.queryItems().queryItems().size(), 6);
    }

    // Several messages in one write, one cut into small writes, one behind a
    // length byte 0x7B, heartbeat answers among them: each once, in order.
    void messagesBecomeRecordsInOrder()
    {
        PandaRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        rig.chat.push(LYFakePandaServer::chatMessage(QStringLiteral("11"), QStringLiteral("竹子粉"), QStringLiteral("hello"), 5)
                      + LYFakePandaServer::heartbeatAnswer()
                      + LYFakePandaServer::bambooMessage(12, QStringLiteral("送竹人"), QStringLiteral("25"))
                      + LYFakePandaServer::giftMessage(QStringLiteral("13"), QStringLiteral("土豪"), QStringLiteral("火箭"),
                                                       QStringLiteral("1000"), QStringLiteral("3")));
        rig.chat.pushSplit(LYFakePandaServer::chatMessage(14, QStringLiteral("观众"), QStringLiteral("split")), 7);
        const QByteArray exact = LYFakePandaServer::chatMessageOf123Bytes(QStringLiteral("七十五"));
        QCOMPARE(exact.mid(15, 3), QByteArray("{{\""));
        rig.chat.push(exact + LYFakePandaServer::message(1, {{"content", "type as a number"}}));

        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 5, 10000);
        const QList<PandaReceived> r = rig.records();
        QCOMPARE((QList<int>{r[0].kind, r[1].kind, r[2].kind, r[3].kind, r[4].kind}),
                 (QList<int>{DanMuBarrage, DanMuGift, DanMuGift, DanMuBarrage, DanMuBarrage}));
        QCOMPARE(r[0].field("name"), QStringLiteral("竹子粉"));
        QCOMPARE(r[0].field("level"), QStringLiteral("5"));
        QCOMPARE(r[1].field("id"), QStringLiteral("12"));
        QCOMPARE(r[1].field("giftPrice"), QStringLiteral("2.5"));
        QCOMPARE(r[1].field("giftIcon"), QStringLiteral("https://img.test/19b868fd8e8d1d0482ee1e9504d296eb.png"));
        QCOMPARE(r[2].field("giftName"), QStringLiteral("火箭"));
        QCOMPARE(r[2].field("giftPrice"), QStringLiteral("30"));
        QCOMPARE(r[3].field("message"), QStringLiteral("split"));
        QCOMPARE(r[4].field("name"), QStringLiteral("七十五"));
        QCOMPARE(rig.statusLines(), pandaStartLines(true));
    }

    void heartbeatEachPeriodWhileConnected()
    {
        PandaRig rig;
        QVERIFY(rig.setUp());
        QCOMPARE(rig.dm->keepAlivePeriod(), 5000);
        rig.dm->setKeepAlivePeriod(40);
        QVERIFY(rig.startAndLogIn());
        QVERIFY(rig.chat.waitForHeartbeats(3));
        for (const LYFakePandaServer::Frame &f : rig.chat.frames(LYFakePandaServer::heartbeatKind()))
            QCOMPARE(f.header + f.payload, QByteArray("\x00\x06\x00\x00", 4));
    }

    // A chat-info answer naming no usable server fails the connect: nothing
    // is connected, no heartbeat runs.
    void unusableChatServerFailsTheConnect_data()
    {
        // PORT becomes the fake chat server's port, so a wrongly taken
        // address would show as a connection.
        QTest::addColumn<QJsonValue>("list");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("empty") << QJsonValue(QJsonArray());
        QTest::newRow("not a list") << QJsonValue(QStringLiteral("127.0.0.1:PORT"));
        QTest::newRow("no port") << QJsonValue(QJsonArray{QStringLiteral("127.0.0.1")});
        QTest::newRow("port 0") << QJsonValue(QJsonArray{QStringLiteral("127.0.0.1:0")});
        QTest::newRow("port too big") << QJsonValue(QJsonArray{QStringLiteral("127.0.0.1:70000")});
        QTest::newRow("scheme") << QJsonValue(QJsonArray{QStringLiteral("tcp://127.0.0.1:PORT")});
        QTest::newRow("path") << QJsonValue(QJsonArray{QStringLiteral("127.0.0.1/chat:PORT")});
        QTest::newRow("user") << QJsonValue(QJsonArray{QStringLiteral("me@127.0.0.1:PORT")});
        QTest::newRow("a number") << QJsonValue(QJsonArray{1234});
    }
    void unusableChatServerFailsTheConnect()
    {
        QFETCH(QJsonValue, list);
        PandaRig rig;
        QVERIFY(rig.setUp());
        if (list.isArray() && list.toArray().at(0).isString()) {
            list = QJsonArray{list.toArray().at(0).toString().replace(QStringLiteral("PORT"), QString::number(rig.chat.port()))};
        } else if (list.isString()) {
            list = list.toString().replace(QStringLiteral("PORT"), QString::number(rig.chat.port()));
        }
        rig.chatInfo.setChatAddresses(list);
        rig.dm->startDanMu(rig.room());
        QTRY_COMPARE(rig.statusLines(), pandaStartLines(false));
        QVERIFY(!rig.dm->isKeepAliveActive());
        QTest::qWait(100);
        QCOMPARE(rig.chat.connectionCount(), 0);
    }

    // A look-up answer that names a key twice is read as no answer: the
    // chat room's values stay out of the chat-info request, and chat info
    // without values connects nowhere.
    void answerNamingAKeyTwiceIsNoAnswer_data()
    {
        // PORT becomes the fake chat server's port.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("infoSign");
        QTest::addColumn<bool>("connects");
        QTest::newRow("chat room") << "/ajax_chatroom" << QByteArray(R"({"data":[1],"data":{"rid":"12","sign":"s","ts":"9"}})")
                                   << "" << true;
        QTest::newRow("chat info")
            << "/chatroom/getinfo"
            << QByteArray(R"({"data":[1],"data":{"appid":"1","rid":7,"sign":"s","authType":"4","ts":"9",)"
                          R"("chat_addr_list":["127.0.0.1:PORT"]}})")
            << QString::fromLatin1(LYFakePandaWeb::kRoomSign) << false;
    }
    void answerNamingAKeyTwiceIsNoAnswer()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, infoSign);
        QFETCH(bool, connects);
        PandaRig rig;
        QVERIFY(rig.setUp());
        body.replace("PORT", QByteArray::number(rig.chat.port()));
        LYFakePandaWeb &host = path == QLatin1String("/ajax_chatroom") ? rig.web : rig.chatInfo;
        host.server().setAnswer("GET", path, LYTest::LYHttpAnswer::make(200, body, "application/json"));
        rig.dm->startDanMu(rig.room());
        QTRY_COMPARE_WITH_TIMEOUT(rig.statusLines(), pandaStartLines(connects), 10000);
        QCOMPARE(queryValue(rig.chatInfo.server().requests().value(0), "sign"), infoSign);
        if (!connects)
            QCOMPARE(rig.chat.connectionCount(), 0);
    }

    // A credential that would add a line to the login fails the connect:
    // the server hears nothing.
    void credentialBreakingALineFailsTheConnect_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("LF in the sign") << "sign" << QStringLiteral("s\nauthtype:0");
        QTest::newRow("CR in the appid") << "appid" << QStringLiteral("1\r");
        QTest::newRow("NUL in the ts") << "ts" << QStringLiteral("1") + QChar(0);
        QTest::newRow("LF in the auth type") << "authType" << QStringLiteral("\n");
    }
    void credentialBreakingALineFailsTheConnect()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        PandaRig rig;
        QVERIFY(rig.setUp());
        QJsonObject info{{"appid", "1"}, {"rid", 7}, {"sign", "s"}, {"authType", "4"}, {"ts", "9"}};
        info.insert(key, value);
        rig.chatInfo.setChatInfo(info);
        rig.dm->startDanMu(rig.room());
        QTRY_COMPARE(rig.statusLines(), pandaStartLines(false));
        QTest::qWait(100);
        QCOMPARE(rig.chat.connectionCount(), 0);
    }

    // An address without a room number: the chain asks with an empty id and
    // ends in a failed connect.
    void roomWithoutNumberFails()
    {
        PandaRig rig;
        QVERIFY(rig.setUp());
        rig.dm->startDanMu(rig.web.origin() + QStringLiteral("/room/panda"));
        QTRY_COMPARE(rig.statusLines(), pandaStartLines(false));
        QCOMPARE(queryValue(rig.web.server().lastRequest(), "roomid"), QString());
        QCOMPARE(rig.chat.connectionCount(), 0);
    }

    // A read error restarts the chat with a stop's and a start's lines; a
    // message past the size limit counts as one.
    void readErrorRestarts_data()
    {
        QTest::addColumn<bool>("oversized");
        QTest::newRow("connection reset") << false;
        QTest::newRow("message over 1 MiB") << true;
    }
    void readErrorRestarts()
    {
        QFETCH(bool, oversized);
        PandaRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        QTRY_COMPARE(rig.statusLines(), pandaStartLines(true));
        if (oversized)
            rig.chat.push("{\"type\":\"1\",\"data\":{\"content\":\"" + QByteArray(2 << 20, 'x'));
        else
            rig.chat.resetConnection();
        QVERIFY(rig.chat.waitForLogins(2, 10000));
        QTRY_COMPARE(rig.statusLines(), pandaStartLines(true) + pandaLeaveLines() + pandaStartLines(true));
        QCOMPARE(rig.chat.connectionCount(), 2);
        QCOMPARE(rig.web.requests(QStringLiteral("/ajax_chatroom")).size(), 2);

        rig.chat.push(LYFakePandaServer::chatMessage(1, QStringLiteral("u"), QStringLiteral("again")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 1, 10000);
    }

    // A server that closes the connection is reported once and not
    // restarted.
    void peerCloseIsReportedOnce()
    {
        PandaRig rig;
        QVERIFY(rig.setUp());
        rig.dm->setKeepAlivePeriod(30);
        QVERIFY(rig.startAndLogIn());
        QVERIFY(rig.chat.waitForHeartbeats(3));
        rig.chat.closeConnection();
        QTRY_COMPARE_WITH_TIMEOUT(rig.statusLines(), pandaStartLines(true) << LYDanMuStatusText::connectFailed(), 10000);
        QTRY_VERIFY(!rig.dm->isKeepAliveActive());
        const int heartbeats = rig.chat.frames(LYFakePandaServer::heartbeatKind()).size();
        QTest::qWait(300);
        QCOMPARE(rig.statusLines().size(), 4);
        QCOMPARE(rig.chat.connectionCount(), 1);
        QCOMPARE(rig.chat.frames(LYFakePandaServer::heartbeatKind()).size(), heartbeats);
        QVERIFY(rig.chat.waitForClosed(0));

        rig.dm->stopDanMu();
        QCOMPARE(rig.statusLines().mid(4), pandaLeaveLines());
    }

    // Nothing says the platform answers the heartbeat, so a server that
    // never does, in a room where nobody writes, keeps its connection: the
    // heartbeats go on far past any count of quiet periods, and the chat
    // still comes through.
    void quietServerKeepsItsConnection()
    {
        PandaRig rig;
        QVERIFY(rig.setUp());
        rig.chat.setAnswerHeartbeats(false);
        rig.dm->setKeepAlivePeriod(20);
        QVERIFY(rig.startAndLogIn());
        QVERIFY(rig.chat.waitForHeartbeats(30, 10000));
        QVERIFY(rig.chat.isOpen(0));
        QCOMPARE(rig.chat.connectionCount(), 1);
        QVERIFY(rig.dm->isKeepAliveActive());
        rig.chat.push(LYFakePandaServer::chatMessage(1, QStringLiteral("u"), QStringLiteral("still here")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 1, 10000);
        QCOMPARE(rig.statusLines(), pandaStartLines(true));
    }

    // A stop sends nothing before it closes, and nothing is reported after.
    void stopLeavesQuietly()
    {
        PandaRig rig;
        QVERIFY(rig.setUp());
        rig.dm->setKeepAlivePeriod(20);
        QVERIFY(rig.startAndLogIn());
        QByteArray burst;
        for (int i = 0; i < 500; ++i)
            burst += LYFakePandaServer::chatMessage(i, QStringLiteral("u"), QString::number(i));
        rig.chat.push(burst);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.records().isEmpty(), 10000);
        rig.dm->stopDanMu();
        QCOMPARE(rig.statusLines().mid(3), pandaLeaveLines());
        QVERIFY(!rig.dm->isKeepAliveActive());
        QVERIFY(rig.chat.waitForClosed(0));
        const int reported = rig.got.size();
        const int frames = rig.chat.frames().size();
        QTest::qWait(200);
        QCOMPARE(rig.got.size(), reported);
        QCOMPARE(rig.chat.frames().size(), frames);
        for (const LYFakePandaServer::Frame &f : rig.chat.frames().mid(1))
            QCOMPARE(f.kind, LYFakePandaServer::heartbeatKind());
    }

    void deleteWhileRunning()
    {
        PandaRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        QByteArray burst;
        for (int i = 0; i < 2000; ++i)
            burst += LYFakePandaServer::chatMessage(i, QStringLiteral("u"), QString::number(i));
        rig.chat.push(burst);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.records().isEmpty(), 10000);
        rig.dm.reset();
        QVERIFY(rig.chat.waitForClosed(0));
        const int reported = rig.got.size();
        QTest::qWait(100);
        QCOMPARE(rig.got.size(), reported);
    }

    // The server closes its connection properly, or sends slowly, while the
    // reading waits for a host that lags behind a flood of 50,000 chats a
    // second and heartbeats fall due every 50 ms (the rows:
    // LYEndingSession::Server). A close loses nothing: every chat it sent
    // before reaches the host, in order, then the failed connection's line,
    // without a reconnect, and no heartbeat reaches the server after it. A
    // slow server gets the heartbeat at its period, and so does a server that floods
    // a host that keeps up (one due every second).
    void whileTheReadingWaitsForTheHost_data() { LYTest::LYEndingSession::addServersWhileTheReadingWaits("heartbeat"); }
    void whileTheReadingWaitsForTheHost()
    {
        using Ending = LYTest::LYEndingSession;
        QFETCH(Ending::Server, server);
        // Goes after the rig, whose fake's thread writes it.
        LYTest::LYChatFlood flood;
        PandaRig panda;
        QVERIFY(panda.setUp());
        panda.dm->setKeepAlivePeriod(50);
        Ending::FloodRig rig = Ending::chatServerFlood(
            panda, panda.room(), [&] { return panda.chat.waitForLogins(); }, pandaStartLines(true), flood,
            [](int i, const QString &message) {
                return LYTest::LYFakePandaServer::chatMessage(i, QStringLiteral("u"), message);
            });
        rig.keepAliveMs = 50;
        rig.keepAlives = [&] { return int(panda.chat.frames(LYTest::LYFakePandaServer::heartbeatKind()).size()); };
        rig.closeLines = QStringList{LYDanMuStatusText::connectFailed()};
        const QString wrong = Ending::whileTheReadingWaits(rig, server);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The host deletes or stops the chat from a line its own stop or start
    // hands it; under the sanitizers, any use of the deleted chat fails.
    // Without a gift list nothing waits, so only the call's own first line.
    void hostEndsTheChatInsideItsCall_data() { LYTest::LYEndingSession::addHostEndsInItsCallRows(false, false); }
    void hostEndsTheChatInsideItsCall()
    {
        using Ending = LYTest::LYEndingSession;
        QFETCH(Ending::End, end);
        QFETCH(bool, deletes);
        QFETCH(Ending::On, on);
        PandaRig rig;
        QVERIFY(rig.setUp());
        Ending::Rig ending;
        ending.make = [&rig] { return rig.dm.release(); };
        ending.room = rig.room();
        ending.join = [&rig](Rara::LYDanMuReceiver &dm, const QString &room) {
            dm.startDanMu(room);
            return rig.chat.waitForLogins(1, 10000) && LYTest::waitFor([&] {
                       return rig.statusLines() == pandaStartLines(true) && dm.queuedRecords() == 0;
                   });
        };
        const QString wrong = Ending::hostEndsInItsCall(ending, end, deletes, on);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The look-up logs sizes, not the replies or the signatures in them.
    void lookUpLogsNoSecrets()
    {
        m_output->clear();
        PandaRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        rig.dm->stopDanMu();
        const QStringList output = m_output->lines();
        QVERIFY(!output.isEmpty());
        for (const QString &line : output) {
            for (const char *secret : {LYFakePandaWeb::kRoomSign, LYFakePandaWeb::kChatSign, "1500000000456"})
                QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
        }
    }
};

LY_TEST_MAIN_CORE(TestPandaDM)
#include "tst_PandaDM.moc"
