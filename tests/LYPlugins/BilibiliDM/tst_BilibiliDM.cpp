// The chat receiver against loopback fakes of the live API host, the live
// site host and the chat server.
#include "BilibiliDM.h"
#include "LYCallWatch.h"
#include "LYDanMuRecord.h"
#include "LYEndingSession.h"
#include "LYFakeBilibiliServer.h"
#include "LYFakeBilibiliWeb.h"
#include "LYReceivedLines.h"
#include "LYRefusedPort.h"
#include "LYSessionLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <memory>

using LYTest::LYFakeBilibiliServer;
using LYTest::LYFakeBilibiliWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;
using Rara::BilibiliDM;
using S = LYFakeBilibiliServer;

namespace {

struct Rig
{
    LYTest::LYTempAppData appData;
    LYFakeBilibiliWeb web;
    LYFakeBilibiliServer chat;
    // Before the receiver, which reports its stop when it goes.
    LYTest::LYReceivedLines got;
    std::unique_ptr<BilibiliDM> dm;

    bool setUp(const QList<QPair<QString, int>> &limits = {})
    {
        if (!web.start(appData, limits) || !chat.listen())
            return false;
        web.setChatServer(QStringLiteral("127.0.0.1"), QString::number(chat.port()));
        dm.reset(new BilibiliDM);
        // Heartbeats only when a test asks for them; restarts at once.
        dm->setKeepAlivePeriod(3600 * 1000);
        dm->setFirstHeartbeatDelay(20);
        dm->setRestartDelays(1, 1);
        QObject::connect(dm.get(), &BilibiliDM::receiveMsg, [this](QString text, int kind) { got.add(text, kind); });
        return true;
    }

    QString room() const { return web.liveRoot() + QLatin1String(LYFakeBilibiliWeb::kRoomNumber); }
    QStringList statusLines() const { return got.statusLines(); }
    QList<LYTest::LYReceived> records() const { return got.records(); }

    bool startAndJoin()
    {
        dm->startDanMu(room());
        return chat.waitForJoins() && chat.waitForHeartbeats(1);
    }
};

// A start stops first, with the stop's lines between its own two.
QStringList startLines(bool connected)
{
    return {LYDanMuStatusText::prepareDanMu(), LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left(),
            LYDanMuStatusText::prepareServer(),
            connected ? LYDanMuStatusText::connected() : LYDanMuStatusText::connectFailed()};
}

QStringList stopLines()
{
    return {LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()};
}

} // namespace

class TestBilibiliDM : public QObject
{
    Q_OBJECT

private slots:
    // The room address and the bare number look up the same room.
    void startLooksUpConnectsAndJoins_data()
    {
        QTest::addColumn<bool>("bareNumber");
        QTest::newRow("room address") << false;
        QTest::newRow("bare room number") << true;
    }
    void startLooksUpConnectsAndJoins()
    {
        QFETCH(bool, bareNumber);
        Rig rig;
        QVERIFY(rig.setUp());
        rig.dm->startDanMu(bareNumber ? QString::fromLatin1(LYFakeBilibiliWeb::kRoomNumber) : rig.room());
        // Nothing is asked on the host's thread.
        QCOMPARE(rig.web.api().requestCount() + rig.web.live().requestCount(), 0);
        QTRY_COMPARE(rig.statusLines(), startLines(true));
        QTRY_VERIFY(rig.dm->isKeepAliveActive());

        const QList<LYHttpRequest> rooms = rig.web.api().requests();
        QCOMPARE(rooms.size(), 1);
        QCOMPARE(rooms.at(0).path, QStringLiteral("/AppRoom/index"));
        QCOMPARE(rooms.at(0).query, QStringLiteral("device=phone&platform=ios&scale=3&build=10000&room_id=5440"));
        const QList<LYHttpRequest> players = rig.web.live().requests();
        QCOMPARE(players.size(), 1);
        QCOMPARE(players.at(0).path, QStringLiteral("/api/player"));
        QCOMPARE(players.at(0).query, QStringLiteral("id=cid:1029"));
        for (const LYHttpRequest &r : rooms + players) {
            QCOMPARE(r.method, QByteArray("GET"));
            QVERIFY(!r.hasHeader("Cookie"));
        }

        // The join, then the first heartbeat after the pause.
        QVERIFY(rig.chat.waitForHeartbeats(1));
        const QList<S::Request> sent = rig.chat.requests();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).header.toHex(' '), QByteArray::fromHex("00000035 00100001 00000007 00000001").toHex(' '));
        QCOMPARE(sent.at(0).body, QByteArray("{\"roomid\":1029,\"uid\":651448448087949}"));
        QCOMPARE(sent.at(1).header.toHex(' '), QByteArray::fromHex("00000010 00100001 00000002 00000001").toHex(' '));
        QVERIFY(sent.at(1).body.isEmpty());
        QCOMPARE(rig.chat.connectionCount(), 1);
        // The non-JSON answers to both gave nothing.
        QTest::qWait(100);
        QVERIFY(rig.records().isEmpty());
    }

    void firstHeartbeatWaitsThePause()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        const int pauseMs = 600;
        rig.dm->setFirstHeartbeatDelay(pauseMs);
        rig.dm->startDanMu(rig.room());
        QVERIFY(rig.chat.waitForJoins());
        QElapsedTimer sinceJoin;
        sinceJoin.start();
        QVERIFY(rig.chat.waitForHeartbeats(1, 10000));
        // Measured from when the test saw the join, which is later than it left.
        QVERIFY2(sinceJoin.elapsed() >= pauseMs / 2, qPrintable(QString::number(sinceJoin.elapsed())));
    }

    // A stop during the pause: the first heartbeat never goes.
    void stopDuringThePauseSendsNoHeartbeat()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        // Longer than any wait of the test.
        rig.dm->setFirstHeartbeatDelay(600000);
        rig.dm->startDanMu(rig.room());
        QVERIFY(rig.chat.waitForJoins());
        rig.dm->stopDanMu();
        QVERIFY(rig.chat.waitForClosed(0));
        // A new start does not wait out the old pause: its heartbeat comes.
        rig.dm->setFirstHeartbeatDelay(20);
        rig.dm->startDanMu(rig.room());
        QVERIFY(rig.chat.waitForJoins(2));
        QVERIFY(rig.chat.waitForHeartbeats(1));
        QCOMPARE(rig.chat.requests(QStringLiteral("heartbeat")).at(0).connection, 1);
    }

    void heartbeatsOnTheClock()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        rig.dm->setKeepAlivePeriod(40);
        QVERIFY(rig.startAndJoin());
        QVERIFY(rig.chat.waitForHeartbeats(4));
        for (const S::Request &r : rig.chat.requests(QStringLiteral("heartbeat")))
            QCOMPARE(r.header.toHex(' '), QByteArray::fromHex("00000010 00100001 00000002 00000001").toHex(' '));
        QCOMPARE(rig.statusLines(), startLines(true));
    }

    void messagesBecomeRecordsInOrder()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndJoin());

        // Several packets in one write, answers between them, a packet whose
        // length byte is "{", then one cut into small writes.
        rig.chat.push(S::message(S::danmu(11, QStringLiteral("甲"), QStringLiteral("第一条"), 5))
                      + S::message(S::gift(12, QStringLiteral("乙"), QStringLiteral("辣条"), 1, 10, 100))
                      + S::heartbeatAnswer() + S::sized(S::roomBlock(QStringLiteral("丙")), 123)
                      + S::message(S::welcome(QStringLiteral("丁"))) + S::message(S::welcomeGuard(QStringLiteral("戊"))));
        rig.chat.pushSplit(S::message(S::danmu(13, QStringLiteral("己"), QStringLiteral("分段"), 7)), 5);

        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 8, 10000);
        const QList<LYTest::LYReceived> r = rig.records();
        QList<int> kinds;
        for (const LYTest::LYReceived &x : r)
            kinds << x.kind;
        QCOMPARE(kinds, (QList<int>{DanMuBarrage, DanMuGift, DanMuBarrage, DanMuText, DanMuJoin, DanMuText, DanMuJoin,
                                    DanMuBarrage}));
        QCOMPARE(r[0].data().value("message").toString(), QStringLiteral("第一条"));
        QCOMPARE(r[0].data().value("id").toString(), QStringLiteral("11"));
        QCOMPARE(r[0].data().value("platform").toString(), QStringLiteral("bilibili"));
        QCOMPARE(r[1].data().value("giftPrice").toString(), QStringLiteral("1"));
        QCOMPARE(r[2].text, QStringLiteral("丙被禁言."));
        QCOMPARE(r[3].text, QStringLiteral("老爷丁 进入本房"));
        QCOMPARE(r[5].text, QStringLiteral("舰长戊 进入本房"));
        QCOMPARE(r[7].data().value("message").toString(), QStringLiteral("分段"));
        QCOMPARE(rig.statusLines(), startLines(true));
    }

    // A peer that closes, or a server that stops answering, is reported once
    // and left down; a read error or a broken stream starts the chat again.
    void lostConnections_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("peer closes") << "close" << false;
        QTest::newRow("server falls silent") << "silent" << false;
        QTest::newRow("connection reset") << "reset" << true;
        QTest::newRow("impossible header") << "header" << true;
    }
    void lostConnections()
    {
        QFETCH(QString, how);
        QFETCH(bool, restarts);
        Rig rig;
        QVERIFY(rig.setUp());
        if (how == QLatin1String("silent")) {
            rig.chat.setAnswerHeartbeat(false);
            rig.dm->setKeepAlivePeriod(60);
        }
        QVERIFY(rig.startAndJoin());
        if (how == QLatin1String("close"))
            rig.chat.closeConnection();
        else if (how == QLatin1String("reset"))
            rig.chat.resetConnection();
        else if (how == QLatin1String("header"))
            rig.chat.push(QByteArray::fromHex("00000014 00120001 00000005 00000000") + "{}{}");

        if (restarts) {
            QVERIFY(rig.chat.waitForJoins(2, 10000));
            QTRY_COMPARE_WITH_TIMEOUT(rig.statusLines(), startLines(true) + stopLines() + startLines(true), 10000);
            QCOMPARE(rig.web.api().requestCount(), 2);
            QCOMPARE(rig.web.live().requestCount(), 2);
            // The new connection works.
            rig.chat.push(S::message(S::roomBlock(QStringLiteral("新"))));
            QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 1, 10000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(rig.statusLines(), startLines(true) << LYDanMuStatusText::connectFailed(), 10000);
            QVERIFY(rig.chat.waitForClosed(0));
            QTest::qWait(300);
            QCOMPARE(rig.statusLines().size(), 6);
            QCOMPARE(rig.chat.connectionCount(), 1);
            QVERIFY(!rig.dm->isKeepAliveActive());
        }
        rig.dm->stopDanMu();
        QCOMPARE(rig.statusLines().mid(rig.statusLines().size() - 2), stopLines());
    }

    // Nothing reaches a chat server that the look-ups did not name properly.
    void lookUpFailures_data()
    {
        QTest::addColumn<QString>("roomNumber");
        QTest::addColumn<QByteArray>("player"); // empty: the fake's own answer
        QTest::addColumn<int>("playerRequests");
        QTest::newRow("unknown room") << "999" << QByteArray() << 0;
        QTest::newRow("player names no server") << "5440" << QByteArray("<state>LIVE</state>") << 1;
        QTest::newRow("server with a path") << "5440" << S::playerAnswer("127.0.0.1/chat", "PORT") << 1;
        QTest::newRow("port out of range") << "5440" << S::playerAnswer("127.0.0.1", "70000") << 1;
        QTest::newRow("port refused") << "5440" << S::playerAnswer("127.0.0.1", "REFUSED") << 1;
    }
    void lookUpFailures()
    {
        QFETCH(QString, roomNumber);
        QFETCH(QByteArray, player);
        QFETCH(int, playerRequests);
        LYTest::LYRefusedPort refused;
        Rig rig;
        QVERIFY(rig.setUp());
        if (!player.isEmpty()) {
            player.replace("PORT", QByteArray::number(rig.chat.port()));
            player.replace("REFUSED", QByteArray::number(refused.port()));
            rig.web.live().setAnswer("GET", QStringLiteral("/api/player"), LYHttpAnswer::make(200, player));
        }
        rig.dm->startDanMu(rig.web.liveRoot() + roomNumber);
        QTRY_COMPARE_WITH_TIMEOUT(rig.statusLines(), startLines(false), 20000);
        QVERIFY(!rig.dm->isKeepAliveActive());
        QCOMPARE(rig.web.live().requestCount(), playerRequests);
        QTest::qWait(100);
        QCOMPARE(rig.chat.connectionCount(), 0);
        QVERIFY(rig.records().isEmpty());
    }

    // The look-ups run on the receiver's thread: a host that does not answer
    // holds up neither startDanMu nor the host, and deleting the receiver
    // meanwhile ends the look-up rather than waiting for it. The look-up's
    // time-out is longer than any wait of the test: the calls return while
    // it stalls.
    void lookUpStallsOffTheHostThread()
    {
        Rig rig;
        QVERIFY(rig.setUp({{QStringLiteral("http.totalTimeoutMs"), 600000}}));
        rig.web.api().setAnswer("GET", QStringLiteral("/AppRoom/index"), LYHttpAnswer::stall());
        const auto endTheStall = [&] { rig.web.api().closeConnections(); };
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { rig.dm->startDanMu(rig.room()); }, endTheStall),
                 "the start waited for the look-up");
        QTRY_COMPARE(rig.web.api().requestCount(), 1);
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { rig.dm.reset(); }, endTheStall),
                 "the delete waited for the look-up");
        QCOMPARE(rig.statusLines(), startLines(true).mid(0, 4) + stopLines());
        QCOMPARE(rig.chat.connectionCount(), 0);
    }

    void stopLeavesAndReportsNothingMore()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        rig.dm->setKeepAlivePeriod(20);
        QVERIFY(rig.startAndJoin());
        QByteArray burst;
        for (int i = 0; i < 500; ++i)
            burst += S::message(S::danmu(i, QStringLiteral("u"), QString::number(i)));
        rig.chat.push(burst);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.records().isEmpty(), 10000);
        rig.dm->stopDanMu();
        const int reported = rig.got.size();
        QCOMPARE(rig.got.all().at(reported - 2).text, LYDanMuStatusText::prepareLeave());
        QCOMPARE(rig.got.all().at(reported - 1).text, LYDanMuStatusText::left());
        QVERIFY(!rig.dm->isKeepAliveActive());
        QVERIFY(rig.chat.waitForClosed(0));

        const int heartbeats = rig.chat.requests(QStringLiteral("heartbeat")).size();
        QTest::qWait(200);
        QCOMPARE(rig.got.size(), reported);
        QCOMPARE(rig.chat.requests(QStringLiteral("heartbeat")).size(), heartbeats);
    }

    void stopBeforeStart()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        rig.dm->stopDanMu();
        QCOMPARE(rig.statusLines(), stopLines());
        QCOMPARE(rig.chat.connectionCount(), 0);
    }

    void startAgainUsesANewConnection()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndJoin());
        rig.dm->startDanMu(rig.room());
        QVERIFY(rig.chat.waitForJoins(2));
        QCOMPARE(rig.chat.connectionCount(), 2);
        QVERIFY(rig.chat.waitForClosed(0));
        // The first connection's end is the receiver's own doing, not a loss.
        QTRY_COMPARE(rig.statusLines(), startLines(true) + startLines(true));
        rig.chat.push(S::message(S::roomBlock(QStringLiteral("once"))));
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 1, 10000);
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
        Rig bilibili;
        QVERIFY(bilibili.setUp());
        bilibili.dm->setKeepAlivePeriod(50);
        bilibili.dm->setFirstHeartbeatDelay(0);
        // The watchdog gives a loaded machine's flood a second.
        bilibili.dm->setSilenceLimit(20);
        Ending::FloodRig rig = Ending::chatServerFlood(
            bilibili, bilibili.room(), [&] { return bilibili.chat.waitForJoins(); }, startLines(true), flood,
            [](int i, const QString &message) { return S::message(S::danmu(i, QStringLiteral("观众"), message)); });
        rig.keepAliveMs = 50;
        rig.keepAlives = [&] { return int(bilibili.chat.requests(QStringLiteral("heartbeat")).size()); };
        rig.closeLines = QStringList{LYDanMuStatusText::connectFailed()};
        const QString wrong = Ending::whileTheReadingWaits(rig, server);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The first heartbeat falls due while the reading waits for a host that
    // takes nothing, and the server, its flood held back by the connection's
    // flow control, has closed: its close waits in its own system behind
    // what the client has no room for. The heartbeat waits for the
    // keep-alive's rule, so the close loses nothing (a heartbeat written to
    // the closed server draws its reset, which throws the backlog away). The
    // first heartbeat must fall due after the close: its pause starts at the
    // system's value and doubles until the set-up comes in before it.
    void firstHeartbeatWaitsWhileTheServersCloseIsBehindTheBacklog()
    {
        using Ending = LYTest::LYEndingSession;
        const int size = Rara::BilibiliCodec::heartbeat().size();
        const QString held = QStringLiteral("a frame of %1 bytes waits for the keep-alive's rule").arg(size);
        const QString notSent = QStringLiteral("a frame of %1 bytes not sent").arg(size);
        for (int pauseMs = BilibiliDM::kFirstHeartbeatDelayMs;; pauseMs *= 2) {
            QVERIFY2(pauseMs <= 32 * BilibiliDM::kFirstHeartbeatDelayMs,
                     "the server never closed before the first heartbeat fell due");
            const auto log = LYTest::captureSessionLog();
            // Goes after the rig, whose fake's thread writes it.
            LYTest::LYChatFlood flood;
            Rig bilibili;
            QVERIFY(bilibili.setUp());
            // Only the first heartbeat: the clock's come after the row.
            bilibili.dm->setFirstHeartbeatDelay(pauseMs);
            Ending::FloodRig rig = Ending::chatServerFlood(
                bilibili, bilibili.room(), [&] { return bilibili.chat.waitForJoins(); }, startLines(true), flood,
                [](int i, const QString &message) { return S::message(S::danmu(i, QStringLiteral("观众"), message)); });
            QPointer<Rara::LYDanMuReceiver> dm(rig.make());
            QList<QPair<QString, int>> lines;
            // A host that takes a millisecond a record while slow.
            bool slow = false;
            QObject::connect(dm.data(), &Rara::LYDanMuReceiver::receiveMsg, dm.data(), [&](QString text, int kind) {
                lines.append({text, kind});
                if (slow)
                    QThread::usleep(1000);
            });
            const auto finish = qScopeGuard([&] {
                rig.stopFlood();
                delete dm.data();
            });
            QVERIFY(rig.join(*dm, rig.room));
            const int joined = lines.size();
            const auto heartbeats = [&] { return bilibili.chat.requests(QStringLiteral("heartbeat")).size(); };
            // The host's thread takes nothing: the reading waits, and the flood
            // goes on until the systems have no room for more. The server
            // closes as its program does, its end behind what the client has
            // no room for, once the slow host has let the reading take enough
            // for the rest to go to the server's system.
            slow = true;
            rig.startFlood();
            QVERIFY(LYTest::waitWithoutEvents([&] { return dm->readingWaitsForHost(); }, 30000));
            const int heldBack = rig.floodHeldBack();
            QVERIFY(LYTest::waitWithoutEvents([&] { return rig.floodHeldBack() > heldBack; }, 30000));
            rig.endFlood(LYTest::LYServerEnd::After::Written);
            QVERIFY(LYTest::waitFor(rig.serverEnded, 60000, 1));
            const int all = rig.flooded();
            QVERIFY2(rig.heldAtEnd() > 0, "the server's system held nothing for the client at its end");
            // The attack is in place only when the first heartbeat was still
            // to come; else again with a longer pause.
            if (heartbeats() > 0 || log->text().contains(held) || log->text().contains(notSent))
                continue;
            // It falls due; the host's thread takes nothing meanwhile.
            QVERIFY2(LYTest::waitWithoutEvents(
                         [&] {
                             return log->text().contains(held) || log->text().contains(notSent)
                                    || rig.receivedAfterEnd() > 0;
                         },
                         pauseMs * 4 + 30000),
                     "the first heartbeat never fell due");
            QVERIFY2(dm->readingWaitsForHost(), "the reading no longer waited for the host when the first heartbeat fell due");
            // The host catches up, until a status line.
            slow = false;
            LYTest::waitFor(
                [&] {
                    return std::any_of(lines.begin() + joined, lines.end(),
                                       [](const QPair<QString, int> &line) { return line.second == DanMuStatus; });
                },
                60000);
            QTest::qWait(300);
            const QList<QPair<QString, int>> got = lines.mid(joined);
            int chats = 0;
            while (chats < got.size() && got.at(chats).second != DanMuStatus)
                ++chats;
            for (int i = 0; i < chats; ++i)
                QCOMPARE(LYTest::describedRecord(got.at(i).first, got.at(i).second),
                         QStringLiteral("chat ") + Ending::lineText(i));
            QVERIFY2(chats == all
                         && got.mid(chats) == (QList<QPair<QString, int>>{{LYDanMuStatusText::connectFailed(), DanMuStatus}})
                         && rig.receivedAfterEnd() == 0,
                     qPrintable(QStringLiteral("%1 of %2 chats reached the host, then %3 status lines; the server took "
                                               "%4 bytes after its close")
                                    .arg(chats)
                                    .arg(all)
                                    .arg(got.size() - chats)
                                    .arg(rig.receivedAfterEnd())));
            qInfo("the first heartbeat's pause: %d ms; %d chats, the server's end behind %d bytes", pauseMs, all,
                  rig.heldAtEnd());
            return;
        }
    }

    // The host deletes or stops the chat from a line its own stop or start
    // hands it (a start's lines hold a stop's); under the sanitizers, any use
    // of the deleted chat fails. Without a gift list nothing waits, so only
    // the call's own first line.
    void hostEndsTheChatInsideItsCall_data() { LYTest::LYEndingSession::addHostEndsInItsCallRows(false, false); }
    void hostEndsTheChatInsideItsCall()
    {
        using Ending = LYTest::LYEndingSession;
        QFETCH(Ending::End, end);
        QFETCH(bool, deletes);
        QFETCH(Ending::On, on);
        Rig rig;
        QVERIFY(rig.setUp());
        Ending::Rig ending;
        ending.make = [&rig] { return rig.dm.release(); };
        ending.room = rig.room();
        ending.join = [&rig](Rara::LYDanMuReceiver &dm, const QString &room) {
            dm.startDanMu(room);
            return rig.chat.waitForJoins(1, 10000) && LYTest::waitFor([&] {
                       return rig.statusLines() == startLines(true) && dm.queuedRecords() == 0;
                   });
        };
        const QString wrong = Ending::hostEndsInItsCall(ending, end, deletes, on);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void deleteWhileRunning()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndJoin());
        QByteArray burst;
        for (int i = 0; i < 2000; ++i)
            burst += S::message(S::danmu(i, QStringLiteral("u"), QString::number(i)));
        rig.chat.push(burst);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.records().isEmpty(), 10000);
        rig.dm.reset();
        QVERIFY(rig.chat.waitForClosed(0));
        // A running chat says it is leaving; nothing follows.
        QCOMPARE(rig.statusLines().mid(rig.statusLines().size() - 2), stopLines());
        const int reported = rig.got.size();
        QTest::qWait(100);
        QCOMPARE(rig.got.size(), reported);
    }
};

LY_TEST_MAIN_CORE(TestBilibiliDM)
#include "tst_BilibiliDM.moc"
