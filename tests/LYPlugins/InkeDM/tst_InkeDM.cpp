// The chat receiver against the fake web API host and socket.io server.
#include "InkeRig.h"
#include "LYCallWatch.h"
#include "LYEndingSession.h"
#include "LYLogCapture.h"
#include "LYTestMain.h"

#include <QDateTime>
#include <QUrlQuery>

#include <memory>

using LYTest::LYFakeInkeServer;
using LYTest::LYFakeInkeWeb;
using LYTest::LYHttpAnswer;

namespace {

QString item(const QUrlQuery &query, const char *key)
{
    return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

// The receiver and the chat server, with a flood of chat frames into the
// websocket joined, faster than the host takes the records.
LYTest::LYEndingSession::FloodRig floodRig(InkeRig &inke)
{
    InkeRig *const r = &inke;
    using Ending = LYTest::LYEndingSession;
    Ending::FloodRig rig;
    rig.make = [r] { return r->dm.release(); };
    rig.room = r->room();
    // Another streamer's room on the same servers.
    rig.otherRoom = r->web.roomAddress(QStringLiteral("7788"));
    rig.join = [r](Rara::LYDanMuReceiver &dm, const QString &room) {
        const int sockets = r->chat.sockets().size();
        const int started = r->statusLines().count(LYDanMuStatusText::prepareDanMu());
        dm.startDanMu(room);
        return r->chat.waitForSockets(sockets + 1) && LYTest::waitFor([&] {
                   return r->statusLines().count(LYDanMuStatusText::prepareDanMu()) > started
                          && dm.queuedRecords() == 0;
               });
    };
    // The websocket the flood goes into.
    const auto flooding = std::make_shared<int>(-1);
    rig.startFlood = [r, flooding] {
        *flooding = r->chat.sockets().size() - 1;
        r->chat.startFlood(
            [](int i) {
                return LYFakeInkeServer::messageFrame(LYFakeInkeServer::chat(QStringLiteral("观众"), 1, Ending::lineText(i)));
            },
            Ending::kFloodRate);
    };
    rig.stopFlood = [r] { r->chat.stopFlood(); };
    // A frame at a time: one message each.
    rig.oneRead = 1;
    rig.keepAlives = [r] { return r->chat.receivedCount(LYFakeInkeServer::heartbeat()); };
    rig.keepAliveMs = r->dm->keepAlivePeriod();
    rig.connections = [r] { return r->chat.sockets().size(); };
    rig.endFlood = [r](LYTest::LYServerEnd::After after) {
        r->chat.stopFlood();
        r->chat.endSockets(after);
    };
    rig.flooded = [r] { return r->chat.flooded(); };
    rig.floodedBytes = [r] { return r->chat.floodedBytes(); };
    rig.serverEnded = [r, flooding] { return r->chat.sockets().value(*flooding).endedAt >= 0; };
    rig.receivedAfterEnd = [r, flooding] {
        const LYFakeInkeServer::Socket socket = r->chat.sockets().value(*flooding);
        return socket.endedAt < 0 ? 0 : int(socket.received.size()) - socket.endedAt;
    };
    rig.limitFlood = [r](int chats) { r->chat.limitFlood(chats); };
    rig.floodHeldBack = [r] { return r->chat.floodHeldBack(); };
    rig.heldAtEnd = [r, flooding] { return r->chat.sockets().value(*flooding).heldAtEnd; };
    return rig;
}

} // namespace

class TestInkeDM : public QObject
{
    Q_OBJECT
private slots:
    // The room share names the server; the handshake and the websocket carry
    // the room's access values; chat, gifts, entries and lines arrive on the
    // owning thread in the order the server sent them.
    void chatArrivesInOrder()
    {
        InkeRig rig;
        QVERIFY(rig.setUp());
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QVERIFY(rig.startAndConnect());
        QCOMPARE(rig.statusLines(), startLines());

        const QList<LYTest::LYHttpRequest> shares = rig.web.requests(QStringLiteral("/web/live_share_pc"));
        QCOMPARE(shares.size(), 1);
        QCOMPARE(shares.at(0).query, QStringLiteral("uid=700123&id=abc123"));
        QVERIFY(!shares.at(0).hasHeader("Cookie"));

        const QList<QUrlQuery> handshakes = rig.chat.handshakes();
        QCOMPARE(handshakes.size(), 1);
        const QUrlQuery h = handshakes.at(0);
        QCOMPARE(h.queryItems().size(), 9);
        QCOMPARE(item(h, "uid"), QString());
        QCOMPARE(item(h, "place"), QStringLiteral("room"));
        QCOMPARE(item(h, "sid"), QStringLiteral("1"));
        QCOMPARE(item(h, "roomid"), QStringLiteral("abc123"));
        QCOMPARE(item(h, "token"), QString());
        QCOMPARE(item(h, "time"), QString::number(LYFakeInkeWeb::kTime));
        QCOMPARE(item(h, "nonce"), QString::fromLatin1(LYFakeInkeWeb::kNonce));
        QCOMPARE(item(h, "sec"), QString::fromLatin1(LYFakeInkeWeb::kSec));
        // Milliseconds since 1970-01-01 08:00 local time (the tests run at
        // UTC+8), in whole seconds.
        const QString t = item(h, "t");
        QVERIFY2(t.endsWith(QLatin1String("000")), qPrintable(t));
        const qint64 seconds = t.left(t.size() - 3).toLongLong();
        QVERIFY(seconds >= before && seconds <= QDateTime::currentSecsSinceEpoch());

        const LYFakeInkeServer::Socket socket = rig.chat.sockets().at(0);
        QCOMPARE(socket.sessionId, QStringLiteral("s1x"));
        QUrlQuery withoutT = h;
        withoutT.removeQueryItem(QStringLiteral("t"));
        QCOMPARE(socket.query.toString(), withoutT.toString());

        rig.chat.send({LYFakeInkeServer::messageFrame(LYFakeInkeServer::entry(QStringLiteral("小红进入直播间"))),
                       QStringLiteral("2::"),
                       LYFakeInkeServer::messageFrame(
                           QJsonArray{LYFakeInkeServer::chat(QStringLiteral("小明"), 3, QStringLiteral("你好")),
                                      LYFakeInkeServer::gift(QStringLiteral("土豪"), 30, QStringLiteral("火箭"), 9, 2,
                                                             300)},
                           555),
                       LYFakeInkeServer::messageFrame(LYFakeInkeServer::line(QStringLiteral("Ann"), QStringLiteral("hi")))});
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 5, 30000);
        const QList<LYTest::LYReceived> records = rig.records();
        QCOMPARE(records.at(0).text, QStringLiteral("小红进入直播间"));
        QCOMPARE(records.at(1).kind, int(DanMuJoin));
        QCOMPARE(field(records.at(1), "name"), QStringLiteral("小红"));
        QCOMPARE(records.at(2).kind, int(DanMuBarrage));
        QCOMPARE(field(records.at(2), "message"), QStringLiteral("你好"));
        QCOMPARE(field(records.at(2), "id"), QStringLiteral("555"));
        QCOMPARE(records.at(3).kind, int(DanMuGift));
        QCOMPARE(field(records.at(3), "giftPrice"), QStringLiteral("6"));
        QCOMPARE(records.at(4).text, QStringLiteral("Ann : hi"));
        QVERIFY(rig.allOnTestThread);
        // The client says nothing of its own but the heartbeat.
        QCOMPARE(rig.chat.received(), QStringList());
    }

    // "2::" every period, and nothing else.
    void heartbeatEachPeriod()
    {
        InkeRig rig;
        QVERIFY(rig.setUp(150));
        QVERIFY(rig.startAndConnect());
        QVERIFY(rig.chat.waitForReceived(QStringLiteral("2::"), 3));
        for (const QString &frame : rig.chat.received())
            QCOMPARE(frame, QStringLiteral("2::"));
        QVERIFY(rig.dm->isKeepAliveActive());
    }

    // The real period: nothing goes out in its first seconds.
    void heartbeatWaitsTenSeconds()
    {
        InkeRig rig;
        QVERIFY(rig.setUp());
        QCOMPARE(rig.dm->keepAlivePeriod(), 10000);
        QVERIFY(rig.startAndConnect());
        QTest::qWait(1000);
        QCOMPARE(rig.chat.received(), QStringList());
    }

    // A socket the server closed is opened again by the next heartbeat, in
    // the same session and without a new handshake or a status line; while
    // the server refuses, every heartbeat tries again.
    void heartbeatReopensTheSocket()
    {
        InkeRig rig;
        QVERIFY(rig.setUp(200));
        QVERIFY(rig.startAndConnect());
        rig.chat.setUpgrade(LYFakeInkeServer::Upgrade::Refuse);
        rig.chat.closeSockets();
        QTRY_COMPARE_WITH_TIMEOUT(rig.chat.openSockets(), 0, 30000);
        QTest::qWait(1000);
        QCOMPARE(rig.chat.sockets().size(), 1);
        rig.chat.setUpgrade(LYFakeInkeServer::Upgrade::Accept);
        QVERIFY(rig.chat.waitForSockets(2));
        QVERIFY(rig.chat.waitForReceived(QStringLiteral("2::"), 2));
        const QList<LYFakeInkeServer::Socket> sockets = rig.chat.sockets();
        QCOMPARE(sockets.at(1).sessionId, sockets.at(0).sessionId);
        QCOMPARE(sockets.at(1).query.toString(), sockets.at(0).query.toString());
        QCOMPARE(rig.chat.handshakes().size(), 1);
        QCOMPARE(rig.statusLines(), startLines());

        rig.chat.send(LYFakeInkeServer::messageFrame(LYFakeInkeServer::chat(QStringLiteral("a"), 1, QStringLiteral("again"))));
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 1, 30000);
        QCOMPARE(field(rig.records().at(0), "message"), QStringLiteral("again"));
    }

    // A stop closes the socket normally; nothing of the chat reaches the
    // owner afterwards and no heartbeat goes out.
    void stopEndsTheChat()
    {
        InkeRig rig;
        QVERIFY(rig.setUp(150));
        QVERIFY(rig.startAndConnect());
        QVERIFY(rig.chat.waitForReceived(QStringLiteral("2::")));
        rig.dm->stopDanMu();
        QCOMPARE(rig.statusLines(), startLines() + stopLines());
        QVERIFY(!rig.dm->isKeepAliveActive());
        QTRY_COMPARE_WITH_TIMEOUT(rig.chat.openSockets(), 0, 30000);
        QCOMPARE(rig.chat.sockets().at(0).closeCode, 1000);
        const int beats = rig.chat.receivedCount(QStringLiteral("2::"));
        QTest::qWait(600);
        QCOMPARE(rig.chat.receivedCount(QStringLiteral("2::")), beats);
        QCOMPARE(rig.got.size(), 4);
    }

    // Records the server sent before a stop but not yet delivered are dropped
    // with the chat.
    void nothingAfterTheStopLines()
    {
        InkeRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndConnect());
        QStringList frames;
        for (int i = 0; i < 200; ++i)
            frames << LYFakeInkeServer::messageFrame(LYFakeInkeServer::chat(QStringLiteral("a"), 1, QString::number(i)));
        rig.chat.send(frames);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.records().isEmpty(), 30000);
        rig.dm->stopDanMu();
        const int count = rig.got.size();
        QCOMPARE(rig.got.all().last().text, LYDanMuStatusText::left());
        QTest::qWait(500);
        QCOMPARE(rig.got.size(), count);
    }

    // Stopping right after starting gives the two stop lines only, sends no
    // heartbeat and leaves no socket open.
    void stopRightAfterStart()
    {
        InkeRig rig;
        QVERIFY(rig.setUp(100));
        rig.dm->startDanMu(rig.room());
        rig.dm->stopDanMu();
        QCOMPARE(rig.statusLines(), stopLines());
        QTest::qWait(800);
        QCOMPARE(rig.statusLines(), stopLines());
        QCOMPARE(rig.chat.received(), QStringList());
        QCOMPARE(rig.chat.openSockets(), 0);
    }

    // Stopping as the very first call still says it leaves.
    void stopFirst()
    {
        InkeRig rig;
        QVERIFY(rig.setUp());
        rig.dm->stopDanMu();
        QCOMPARE(rig.statusLines(), stopLines());
        QCOMPARE(rig.web.server().requestCount(), 0);
    }

    // A new start after a stop makes a new handshake and a new socket.
    void startAgain()
    {
        InkeRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndConnect());
        rig.dm->stopDanMu();
        rig.dm->startDanMu(rig.room());
        QVERIFY(rig.chat.waitForSockets(2));
        QTRY_COMPARE_WITH_TIMEOUT(rig.statusLines().size(), 6, 30000);
        QCOMPARE(rig.statusLines(), startLines() + stopLines() + startLines());
        QCOMPARE(rig.chat.handshakes().size(), 2);
        QCOMPARE(rig.chat.sockets().at(1).sessionId, QStringLiteral("s2x"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.chat.openSockets(), 1, 30000);
    }

    // A start while a chat runs ends that chat and starts afresh.
    void startWhileRunning()
    {
        InkeRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndConnect());
        rig.dm->startDanMu(rig.room());
        QVERIFY(rig.chat.waitForSockets(2));
        QTRY_COMPARE_WITH_TIMEOUT(rig.chat.openSockets(), 1, 30000);
        QCOMPARE(rig.chat.sockets().at(0).closeCode, 1000);
        rig.chat.send(LYFakeInkeServer::messageFrame(LYFakeInkeServer::chat(QStringLiteral("a"), 1, QStringLiteral("x"))));
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 1, 30000);
        QTest::qWait(200);
        QCOMPARE(rig.records().size(), 1);
    }

    // A chat server address that is not a bare host and port is not
    // reached; the start lines come as always and nothing else happens.
    void serverAddressRefused_data()
    {
        QTest::addColumn<QJsonValue>("sioIp");
        QTest::newRow("with a scheme") << QJsonValue(QStringLiteral("http://127.0.0.1:%1"));
        QTest::newRow("with a path") << QJsonValue(QStringLiteral("127.0.0.1:%1/x"));
        QTest::newRow("with a user") << QJsonValue(QStringLiteral("me@127.0.0.1:%1"));
        QTest::newRow("no port") << QJsonValue(QStringLiteral("127.0.0.1"));
        QTest::newRow("port out of range") << QJsonValue(QStringLiteral("127.0.0.1:70000"));
        QTest::newRow("empty") << QJsonValue(QString());
        QTest::newRow("a number") << QJsonValue(127);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
    }
    void serverAddressRefused()
    {
        QFETCH(QJsonValue, sioIp);
        InkeRig rig;
        QVERIFY(rig.setUp(100));
        rig.web.setChatServer(sioIp.isString() ? QJsonValue(sioIp.toString().arg(rig.chat.port())) : sioIp);
        rig.dm->startDanMu(rig.room());
        QTRY_COMPARE_WITH_TIMEOUT(rig.statusLines(), startLines(), 30000);
        QTest::qWait(500);
        QCOMPARE(rig.chat.handshakes().size(), 0);
        QCOMPARE(rig.chat.sockets().size(), 0);
        rig.dm->stopDanMu();
        QCOMPARE(rig.statusLines(), startLines() + stopLines());
    }

    // A room share that fails leaves nothing to connect to; the start lines
    // come regardless.
    void roomShareFails_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("server error") << 0;
        QTest::newRow("not JSON") << 1;
        QTest::newRow("no web API host") << 2;
    }
    void roomShareFails()
    {
        QFETCH(int, mode);
        InkeRig rig;
        QVERIFY(rig.setUp());
        if (mode == 0)
            rig.web.server().setAnswer(QStringLiteral("/web/live_share_pc"), LYHttpAnswer::make(500, "oops"));
        else if (mode == 1)
            rig.web.server().setAnswer(QStringLiteral("/web/live_share_pc"), LYHttpAnswer::make(200, "<html>"));
        else
            rig.appData.writeServices({{QStringLiteral("inke.webapi"), QString()}});
        rig.dm->startDanMu(rig.room());
        QTRY_COMPARE_WITH_TIMEOUT(rig.statusLines(), startLines(), 30000);
        QCOMPARE(rig.chat.handshakes().size(), 0);
    }

    // A refused handshake gives no session: the websocket is refused too, and
    // the start lines still come.
    void handshakeRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("refused") << int(LYFakeInkeServer::Handshake::Refuse);
        QTest::newRow("connection closed") << int(LYFakeInkeServer::Handshake::Close);
    }
    void handshakeRefused()
    {
        QFETCH(int, mode);
        InkeRig rig;
        QVERIFY(rig.setUp());
        rig.chat.setHandshake(LYFakeInkeServer::Handshake(mode));
        rig.dm->startDanMu(rig.room());
        QTRY_COMPARE_WITH_TIMEOUT(rig.statusLines(), startLines(), 30000);
        QCOMPARE(rig.chat.handshakes().size(), 1);
        QCOMPARE(rig.chat.openSockets(), 0);
    }

    // The connect waits the connect wait at most for a server that never
    // completes the upgrade, and not inside the start; a stop meanwhile is
    // not held up by it.
    void silentServerBoundedWait()
    {
        InkeRig rig;
        QVERIFY(rig.setUp());
        rig.chat.setUpgrade(LYFakeInkeServer::Upgrade::Stall);
        rig.dm->setConnectWait(300);
        rig.dm->startDanMu(rig.room());
        // The start's lines come from its job, after the call.
        QCOMPARE(rig.statusLines(), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(rig.statusLines(), startLines(), 60000);
        QCOMPARE(rig.chat.sockets().size(), 0);
        // Now a connect wait longer than the test's: the stop and the delete
        // return while the upgrade stalls.
        rig.dm->setConnectWait(LYTest::LYCallWatch::kOutlastsMs);
        const int stalled = rig.chat.stalledUpgrades();
        rig.dm->startDanMu(rig.room());
        QTRY_VERIFY_WITH_TIMEOUT(rig.chat.stalledUpgrades() > stalled, 30000);
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { rig.dm->stopDanMu(); }),
                 "the stop waited for the stalled upgrade");
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { rig.dm.reset(); }),
                 "the delete waited for the stalled upgrade");
    }

    // Deleting the receiver while a chat runs closes the socket and returns,
    // not waiting for the server to close it.
    void deleteWhileRunning()
    {
        InkeRig rig;
        QVERIFY(rig.setUp(100));
        QVERIFY(rig.startAndConnect());
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { rig.dm.reset(); }, [&] { rig.chat.closeSockets(); }),
                 "the delete waited for the server to close the socket");
        QTRY_COMPARE_WITH_TIMEOUT(rig.chat.openSockets(), 0, 30000);
        QCOMPARE(rig.chat.sockets().at(0).closeCode, 1000);
    }

    // The host deletes or stops the chat from the first line its own stop
    // or start gives it; a start's first line comes from its chat job, after
    // the call. Under the sanitizers, any use of the deleted chat fails.
    void hostEndsTheChatInsideItsCall_data() { LYTest::LYEndingSession::addHostEndsInItsCallRows(false, false); }
    void hostEndsTheChatInsideItsCall()
    {
        using Ending = LYTest::LYEndingSession;
        QFETCH(Ending::End, end);
        QFETCH(bool, deletes);
        QFETCH(Ending::On, on);
        InkeRig inke;
        QVERIFY(inke.setUp());
        Ending::Rig rig;
        rig.make = [&] { return inke.dm.release(); };
        rig.room = inke.room();
        rig.startFirstLine = LYDanMuStatusText::prepareServer();
        rig.join = [&](Rara::LYDanMuReceiver &dm, const QString &room) {
            dm.startDanMu(room);
            return inke.chat.waitForSockets(1)
                   && LYTest::waitFor([&] { return inke.statusLines() == startLines() && dm.queuedRecords() == 0; });
        };
        const QString wrong = Ending::hostEndsInItsCall(rig, end, deletes, on);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A stop, a start in another room or a delete while the server floods
    // the websocket and the host lags: the call returns while the flood goes
    // on, letting out no more than may wait for the host: what had been
    // read before it, in order, then its lines, and nothing more.
    void aCallUnderAFloodThatGoesOnReturns_data() { LYTest::LYEndingSession::addCallsUnderAFlood(); }
    void aCallUnderAFloodThatGoesOnReturns()
    {
        QFETCH(LYTest::LYEndingSession::Call, call);
        InkeRig inke;
        QVERIFY(inke.setUp());
        const QString wrong = LYTest::LYEndingSession::callUnderAFlood(floodRig(inke), call);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A host that falls far behind: the socket reads nothing more meanwhile,
    // so what waits stays within the bound; no heartbeat goes out while the
    // flood fills this side's system, one does once the flood has stopped
    // and the reading has taken it down, and the socket is not taken for a
    // dead one, every chat reaching the host in order.
    void whileTheHostLagsTheReadingWaitsAndTheHeartbeatGoesOut()
    {
        InkeRig inke;
        QVERIFY(inke.setUp(50));
        const QString wrong = LYTest::LYEndingSession::hostLagsBehindAFlood(floodRig(inke));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The server closes the websocket properly, or sends slowly, while the
    // reading waits for a host that lags and heartbeats fall due (the rows:
    // LYEndingSession::Server). A close loses nothing: every chat it sent
    // before reaches the host, in order, and no heartbeat reaches the server
    // after it (the next one opens the socket again, without a line). A slow
    // server gets the heartbeat at its period, and so does a server that floods
    // a host that keeps up (one due every second).
    void whileTheReadingWaitsForTheHost_data() { LYTest::LYEndingSession::addServersWhileTheReadingWaits("heartbeat"); }
    void whileTheReadingWaitsForTheHost()
    {
        QFETCH(LYTest::LYEndingSession::Server, server);
        InkeRig inke;
        QVERIFY(inke.setUp(50));
        const QString wrong = LYTest::LYEndingSession::whileTheReadingWaits(floodRig(inke), server);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The access values and the chat stay out of the log.
    void logHoldsNoAccessValues()
    {
        LYTest::LYLogCapture log;
        InkeRig rig;
        QVERIFY(rig.setUp(100));
        QVERIFY(rig.startAndConnect());
        QVERIFY(rig.chat.waitForReceived(QStringLiteral("2::")));
        rig.chat.send(LYFakeInkeServer::messageFrame(LYFakeInkeServer::chat(QStringLiteral("a"), 1, QStringLiteral("secret-chat"))));
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 1, 30000);
        rig.dm->stopDanMu();
        const QString text = log.text();
        for (const char *secret : {LYFakeInkeWeb::kSec, LYFakeInkeWeb::kNonce, "secret-chat"})
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);
    }
};

LY_TEST_MAIN_CORE(TestInkeDM)
#include "tst_InkeDM.moc"
