// The chat receiver against loopback fakes of the mobile web host, the
// gift-list service and the chat server.
#include "LYChatFlood.h"
#include "LYDanMuRecord.h"
#include "LYEndingSession.h"
#include "LYFakeHttpServer.h"
#include "LYFakeQuanminServer.h"
#include "LYFakeQuanminWeb.h"
#include "LYLogCapture.h"
#include "LYRefusedPort.h"
#include "LYTcpSocket.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"
#include "QuanminDM.h"
#include "QuanminWebAddress.h"
#include "SessionLogFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using LYTest::LYFakeHttpServer;
using LYTest::LYFakeQuanminServer;
using LYTest::LYFakeQuanminWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;
using Rara::QuanminDM;

namespace {

const QString kRoom = QStringLiteral("https://www.quanmin.tv/8888");
const QString kGiftPath = QStringLiteral("/api/v1/platform_gift/info");
const QString kLookUpPath = LYFakeQuanminWeb::lookUpPath(QStringLiteral("8888"));

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// What receiveMsg reported, on the test's thread.
struct Received
{
    QString text;
    int kind = 0;
    QJsonObject data() const
    {
        return QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("data")).toObject();
    }
};

struct Rig
{
    LYTest::LYTempAppData appData;
    LYFakeQuanminWeb web;
    LYFakeHttpServer gifts;
    LYFakeQuanminServer chat;
    // Before the receiver, which may still report as it goes.
    QList<Received> got;
    std::unique_ptr<QuanminDM> dm;
    QList<QPair<QString, int>> limits; // services.ini [Limits]
    QString chatAddress;               // empty: the fake chat server

    bool setUp()
    {
        if (!web.listen() || !gifts.listen() || !chat.listen())
            return false;
        gifts.setAnswer("GET", kGiftPath,
                        LYHttpAnswer::make(200, json({{"code", 0},
                                                      {"data", QJsonObject{{"101", QJsonObject{{"name", "小心心"},
                                                                                               {"price", 100},
                                                                                               {"iconUrl", "https://icon.test/101.png"}}}}}})));
        appData.writeServices({{QStringLiteral("quanmin.mobile"), web.mobileOrigin()},
                               {QStringLiteral("quanmin.web"), web.webOrigin()},
                               {QStringLiteral("quanmin.chat"),
                                chatAddress.isEmpty() ? QStringLiteral("tcp://127.0.0.1:%1").arg(chat.port()) : chatAddress},
                               {QStringLiteral("quanmin.avatar"), QStringLiteral("https://avatar.test")},
                               {QStringLiteral("giftlist.api"), gifts.urlText(QString())}},
                              limits);
        dm.reset(new QuanminDM);
        // Restarts come at once here.
        dm->setRestartDelays(1, 1);
        QObject::connect(dm.get(), &QuanminDM::receiveMsg, [this](QString text, int kind) { got.append({text, kind}); });
        return true;
    }

    QStringList statusLines() const
    {
        QStringList out;
        for (const Received &r : got) {
            if (r.kind == DanMuStatus)
                out << r.text;
        }
        return out;
    }

    QList<Received> records() const
    {
        QList<Received> out;
        for (const Received &r : got) {
            if (r.kind != DanMuStatus)
                out << r;
        }
        return out;
    }

    bool startAndLogIn()
    {
        dm->startDanMu(kRoom);
        return chat.waitForLogins(1, 10000);
    }
};

QByteArray chatFrame(int id, const QString &message)
{
    return LYFakeQuanminServer::chatMessage(id, QStringLiteral("u"), message);
}

QStringList startLines(bool connected)
{
    return {LYDanMuStatusText::prepareDanMu(), LYDanMuStatusText::prepareServer(),
            connected ? LYDanMuStatusText::connected() : LYDanMuStatusText::connectFailed()};
}

const QStringList kLeaveLines = {LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()};

} // namespace

class TestQuanminDM : public QObject
{
    Q_OBJECT
    // Everything the debug output shows, from every thread.
    std::unique_ptr<LYTest::LYLogCapture> m_output;

private slots:
    void initTestCase()
    {
        // The session log goes to the debug output only while its file can be opened.
        QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).path());
        m_output.reset(new LYTest::LYLogCapture(LYTest::LYLogCapture::ForwardAllButDebug));
    }

    void cleanupTestCase() { m_output.reset(); }

    void startLooksUpConnectsAndLogsIn()
    {
        Rig rig;
        rig.limits = {{QStringLiteral("quanmin.watchdogMs"), 3600 * 1000}};
        QVERIFY(rig.setUp());
        QCOMPARE(rig.dm->keepAlivePeriod(), 3600 * 1000);
        QCOMPARE(rig.gifts.requestCount(), 0); // nothing asked on the host's thread
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QVERIFY(rig.startAndLogIn());
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QTRY_COMPARE(rig.statusLines(), startLines(true));
        QTRY_VERIFY(rig.dm->isKeepAliveActive());

        // The gift table beside the chat, under the platform's word and cache file.
        QVERIFY(rig.appData.waitForGiftTable(QStringLiteral("quanmingGiftJson.json")));
        const QList<LYHttpRequest> gifts = rig.gifts.requests();
        QCOMPARE(gifts.size(), 1);
        QCOMPARE(gifts.at(0).path, kGiftPath);
        QCOMPARE(gifts.at(0).queryItems().queryItemValue(QStringLiteral("platform")), QStringLiteral("quanmin"));

        // One look-up of the room on the mobile host, stamped with the time.
        const QList<LYHttpRequest> lookUps = rig.web.mobile().requests();
        QCOMPARE(lookUps.size(), 1);
        QCOMPARE(lookUps.at(0).method, QByteArray("GET"));
        QCOMPARE(lookUps.at(0).path, kLookUpPath);
        const QUrlQuery query = lookUps.at(0).queryItems();
        QCOMPARE(query.queryItems().size(), 1);
        const qint64 t = query.queryItemValue(QStringLiteral("_t")).toLongLong();
        QVERIFY2(t >= before && t <= after, qPrintable(lookUps.at(0).query));
        QVERIFY(!lookUps.at(0).hasHeader("Cookie"));
        QCOMPARE(rig.web.web().requestCount(), 0);

        // The login frame, byte for byte, with the room's uid; nothing else.
        const QList<LYFakeQuanminServer::Login> logins = rig.chat.logins();
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins.at(0).rid, QStringLiteral("123456"));
        QCOMPARE(logins.at(0).header, QByteArray::fromHex("0000005e"));
        QCOMPARE(rig.chat.frames().size(), 1);
        QCOMPARE(rig.chat.connectionCount(), 1);
    }

    void roomKey_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("key");
        QTest::newRow("site address") << "https://www.quanmin.tv/8888" << "8888";
        QTest::newRow("tv/ twice: after the first") << "www.quanmin.tv/tv/8888" << "tv/8888";
        QTest::newRow("no tv/: the last part") << "http://127.0.0.1:5000/8888" << "8888";
        QTest::newRow("bare number") << "123456" << "123456";
        QTest::newRow("empty") << "" << "";
    }
    void roomKey()
    {
        QFETCH(QString, room);
        QFETCH(QString, key);
        QCOMPARE(QuanminDM::roomKeyOf(room), key);
    }

    // What the room look-up answered, as the login's rid.
    void uidOfTheLookUp_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("uid");
        QTest::newRow("number") << QByteArray("{\"uid\":123456}") << "123456";
        QTest::newRow("digits as text") << QByteArray("{\"uid\":\"42\"}") << "42";
        QTest::newRow("text that is no number") << QByteArray("{\"uid\":\"4\\\",\\\"os\\\":1\"}") << "-1";
        QTest::newRow("digits and a line break") << QByteArray("{\"uid\":\"42\\n\"}") << "-1";
        QTest::newRow("not whole") << QByteArray("{\"uid\":1.5}") << "-1";
        QTest::newRow("missing") << QByteArray("{\"id\":1}") << "-1";
        QTest::newRow("not JSON") << QByteArray("<html>") << "-1";
        QTest::newRow("a key named twice") << QByteArray("{\"uid\":[1],\"uid\":42}") << "-1";
    }
    void uidOfTheLookUp()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, uid);
        QCOMPARE(QuanminDM::uidOf(QString::fromUtf8(reply)), uid);
    }

    // A look-up that fails still connects, with rid "-1"; the room key
    // stays one path segment.
    void lookUpFailsAndKeyIsEncoded()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        rig.dm->startDanMu(QStringLiteral("https://www.quanmin.tv/a b/../x?y=1#z"));
        QVERIFY(rig.chat.waitForLogins(1, 10000));
        QCOMPARE(rig.chat.logins().at(0).rid, QStringLiteral("-1"));
        QCOMPARE(rig.chat.logins().at(0).header, QByteArray::fromHex("0000005a"));
        const QList<LYHttpRequest> lookUps = rig.web.mobile().requests();
        QCOMPARE(lookUps.size(), 1);
        QVERIFY2(lookUps.at(0).target.startsWith("/json/rooms/a%20b%2F..%2Fx%3Fy%3D1%23z/noinfo6.json?_t="),
                 lookUps.at(0).target.constData());
        QTRY_COMPARE(rig.statusLines(), startLines(true));
    }

    void chatPortDefault()
    {
        LYTest::LYTempAppData appData;
        appData.writeServices({{QStringLiteral("quanmin.chat"), QStringLiteral("tcp://127.0.0.1")}});
        QCOMPARE(QuanminWebAddress::chatServer().port(), 9098);
        LYTest::LYTempAppData noFile;
        QVERIFY(!QuanminWebAddress::chatServer().isValid());
    }

    void messagesBecomeRecordsInOrder()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        QVERIFY(rig.appData.waitForGiftTable(QStringLiteral("quanmingGiftJson.json")));

        // Several frames in one write, then one cut into small writes.
        rig.chat.push(LYFakeQuanminServer::chatMessage(11, QStringLiteral("观众"), QStringLiteral("hello"))
                      + LYFakeQuanminServer::chatMessage(12, QStringLiteral("房管"), QStringLiteral("rules"), true)
                      + LYFakeQuanminServer::giftMessage(1, QStringLiteral("13"), QStringLiteral("送礼人"),
                                                         QStringLiteral("小心心"), 3, 2)
                      + LYFakeQuanminServer::message(QJsonObject{{"type", 0}}, 2)
                      + LYFakeQuanminServer::giftMessage(57, QStringLiteral("14"), QStringLiteral("别人"),
                                                         QStringLiteral("飞机"), 1));
        rig.chat.pushSplit(LYFakeQuanminServer::entryMessage(QStringLiteral("贵宾"), true, QStringLiteral("x:a/v.jpg")), 5);

        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 5, 10000);
        const QList<Received> r = rig.records();
        const QList<int> kinds{r[0].kind, r[1].kind, r[2].kind, r[3].kind, r[4].kind};
        QCOMPARE(kinds, (QList<int>{DanMuBarrage, DanMuBarrage, DanMuGift, DanMuGift, DanMuJoin}));
        QCOMPARE(r[0].data().value("message").toString(), QStringLiteral("hello"));
        QCOMPARE(r[0].data().value("id").toString(), QStringLiteral("11"));
        QVERIFY(r[1].data().value("name").toString().endsWith(QStringLiteral("房管")));
        QVERIFY(r[1].data().value("name").toString() != QStringLiteral("房管"));
        // Priced from the gift table: 100 hundredths x 3.
        QCOMPARE(r[2].data().value("giftId").toString(), QStringLiteral("101"));
        QCOMPARE(r[2].data().value("giftPrice").toString(), QStringLiteral("3"));
        QCOMPARE(r[2].data().value("giftIcon").toString(), QStringLiteral("https://icon.test/101.png"));
        // Not in the table: the default entry.
        QCOMPARE(r[3].data().value("giftId").toString(), QStringLiteral("57"));
        QCOMPARE(r[3].data().value("giftPrice").toString(), QStringLiteral("0"));
        QCOMPARE(r[4].data().value("avatar").toString(), QStringLiteral("https://avatar.test/a/v.jpg-small"));
        QCOMPARE(r[4].data().value("noble").toString(), QStringLiteral("1"));
        QCOMPARE(rig.statusLines(), startLines(true));
        // The login is all the client ever sends.
        QCOMPARE(rig.chat.frames().size(), 1);
    }

    // A missing gift gets the platform's default entry and diagnostic.
    void giftMissingFromTable()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        m_output->clear();
        const QJsonObject entry = QJsonDocument::fromJson(rig.dm->giftInfo(QStringLiteral("99")).toUtf8()).object();
        QCOMPARE(entry, (QJsonObject{{"name", "99"}, {"id", "99"}, {"price", "0"}, {"iconUrl", ""}}));
        QVERIFY(m_output->text().contains(QLatin1String("gift info is not find!")));
    }

    // The watchdog: a whole period without a byte, and the next tick looks
    // up and connects again without a status line; a server that talks
    // keeps its connection. The talking server writes from its own thread,
    // a batch of chats every 20 ms, beside a watchdog fifty times as long,
    // so that no pause of a loaded machine's test thread passes for silence.
    void watchdog_data()
    {
        QTest::addColumn<bool>("serverTalks");
        QTest::addColumn<int>("watchdogMs");
        QTest::newRow("server talks") << true << 1000;
        QTest::newRow("server quiet") << false << 150;
    }
    void watchdog()
    {
        QFETCH(bool, serverTalks);
        QFETCH(int, watchdogMs);
        // Goes after the rig, whose fake's thread writes it.
        LYTest::LYChatFlood talk;
        Rig rig;
        rig.limits = {{QStringLiteral("quanmin.watchdogMs"), watchdogMs}};
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());

        if (serverTalks) {
            constexpr int kRate = LYTest::LYChatFlood::kBatch * 1000 / 20;
            constexpr int kWatchdogs = 3;
            talk.start(rig.chat, kRate * (kWatchdogs + 2) * watchdogMs / 1000, kRate, [](int i) {
                return chatFrame(i, QStringLiteral("tick"));
            });
            QTest::qWait(kWatchdogs * watchdogMs);
            talk.stop();
            QCOMPARE(rig.chat.connectionCount(), 1);
            QCOMPARE(rig.web.mobile().requestCount(), 1);
        } else {
            QVERIFY(rig.chat.waitForLogins(2, 10000));
            QVERIFY(rig.chat.waitForClosed(0));
            // Each reconnection looks the room up again and logs in again.
            QVERIFY(rig.web.mobile().requestCount() >= 2);
            QCOMPARE(rig.chat.frames(LYFakeQuanminServer::unexpectedKind()).size(), 0);
        }
        QCOMPARE(rig.statusLines(), startLines(true));

        rig.dm->stopDanMu();
        const int connections = rig.chat.connectionCount();
        QTest::qWait(500);
        QCOMPARE(rig.chat.connectionCount(), connections);
        QCOMPARE(rig.statusLines(), startLines(true) + kLeaveLines);
    }

    // A server that closes the connection is taken for a dead one, as a
    // silent one is: the watchdog looks up and connects again without a
    // status line, and the chat goes on over the new connection.
    void peerCloseIsRecoveredQuietly()
    {
        Rig rig;
        // Long enough that the new connection is not found silent before the
        // chat pushed to it has arrived.
        rig.limits = {{QStringLiteral("quanmin.watchdogMs"), 1000}};
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        QTRY_COMPARE(rig.statusLines(), startLines(true));

        rig.chat.closeConnection();
        QVERIFY(rig.chat.waitForClosed(0));
        QVERIFY(rig.chat.waitForLogins(2, 10000));
        QCOMPARE(rig.chat.logins().at(1).rid, QStringLiteral("123456"));
        QVERIFY(rig.web.mobile().requestCount() >= 2);
        rig.chat.push(LYFakeQuanminServer::chatMessage(1, QStringLiteral("u"), QStringLiteral("again")),
                      rig.chat.logins().at(1).connection);
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 1, 10000);
        QCOMPARE(rig.records().at(0).data().value("message").toString(), QStringLiteral("again"));
        QCOMPARE(rig.statusLines(), startLines(true));

        rig.dm->stopDanMu();
        QCOMPARE(rig.statusLines(), startLines(true) + kLeaveLines);
    }

    // A failed first connection is reported and left: the watchdog tries
    // nothing until the chat is started again.
    void failedStartIsNotRetried()
    {
        LYTest::LYRefusedPort refused;
        Rig rig;
        rig.chatAddress = QStringLiteral("tcp://127.0.0.1:%1").arg(refused.port());
        rig.limits = {{QStringLiteral("quanmin.watchdogMs"), 100}};
        QVERIFY(rig.setUp());
        rig.dm->startDanMu(kRoom);
        QTRY_COMPARE(rig.statusLines(), startLines(false));
        QTest::qWait(600);
        QCOMPARE(rig.web.mobile().requestCount(), 1);
        QCOMPARE(rig.statusLines(), startLines(false));
        QVERIFY(!rig.dm->isKeepAliveActive());
    }

    // What a lost connection leads to, by how it was lost.
    void lostConnection_data()
    {
        // 1: the peer resets, 2: a header no frame has
        QTest::addColumn<int>("how");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("logins");
        QTest::newRow("read error: restarts") << 1 << kLeaveLines + startLines(true) << 2;
        QTest::newRow("broken stream: restarts") << 2 << kLeaveLines + startLines(true) << 2;
    }
    void lostConnection()
    {
        QFETCH(int, how);
        QFETCH(QStringList, after);
        QFETCH(int, logins);
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        QTRY_COMPARE(rig.statusLines(), startLines(true));
        switch (how) {
        case 1:
            rig.chat.resetConnection();
            break;
        case 2:
            rig.chat.push(QByteArray::fromHex("7fffffff") + "{}");
            break;
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.statusLines(), startLines(true) + after, 10000);
        QVERIFY(rig.chat.waitForLogins(logins, 10000));
        QTest::qWait(300);
        QCOMPARE(rig.statusLines(), startLines(true) + after);
        QCOMPARE(rig.chat.logins().size(), logins);
        if (logins == 2) {
            // The new connection carries the chat.
            rig.chat.push(LYFakeQuanminServer::chatMessage(1, QStringLiteral("u"), QStringLiteral("again")));
            QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 1, 10000);
        }
    }

    void stopLeavesAndReportsNothingMore()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        QByteArray burst;
        for (int i = 0; i < 500; ++i)
            burst += LYFakeQuanminServer::chatMessage(i, QStringLiteral("u"), QString::number(i));
        rig.chat.push(burst);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.records().isEmpty(), 10000);
        rig.dm->stopDanMu();
        const int reported = rig.got.size();
        QCOMPARE(rig.got.at(reported - 2).text, LYDanMuStatusText::prepareLeave());
        QCOMPARE(rig.got.at(reported - 1).text, LYDanMuStatusText::left());
        QVERIFY(!rig.dm->isKeepAliveActive());
        QVERIFY(rig.chat.waitForClosed(0));
        QTest::qWait(200);
        QCOMPARE(rig.got.size(), reported);
        // Nothing is sent on the way out.
        QCOMPARE(rig.chat.frames().size(), 1);
    }

    // A stop in the middle of a flood: what went out before the stop's
    // lines is the flood's beginning, in order, and nothing follows them.
    void aStopDuringAFloodLetsNothingOutAfterItsLines()
    {
        using Ending = LYTest::LYEndingSession;
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        QVERIFY(LYTest::waitFor([&] { return rig.statusLines() == startLines(true); }));
        rig.got.clear();
        rig.chat.push(Ending::chats(Ending::kFlood, chatFrame));
        const QString wrong = Ending::stopDuringAFlood(*rig.dm, rig.got);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A host that falls far behind a flood: the reading waits for it, so
    // what waits stays within the bound, and the watchdog, though no byte
    // is read for many of its periods, takes the pause for none of a dead
    // connection: the receiver keeps its connection.
    void whileTheHostLagsTheWatchdogKeepsTheConnection()
    {
        // A pause of the reading lasts several periods.
        const QString wrong = underAFlood(300, &LYTest::LYEndingSession::hostLagsBehindAFlood);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

private:
    // Runs check on a flood, at 50,000 chats a second, into the room joined,
    // with the watchdog at watchdogMs.
    static QString underAFlood(int watchdogMs,
                               const std::function<QString(const LYTest::LYEndingSession::FloodRig &)> &check)
    {
        using Ending = LYTest::LYEndingSession;
        // Goes after the rig, whose fake's thread writes it.
        LYTest::LYChatFlood flood;
        Rig quanmin;
        quanmin.limits = {{QStringLiteral("quanmin.watchdogMs"), watchdogMs}};
        if (!quanmin.setUp())
            return QStringLiteral("the rig did not set up");
        Ending::FloodRig rig = Ending::chatServerFlood(
            quanmin, kRoom, [&] { return quanmin.chat.waitForLogins(1, 10000); }, startLines(true), flood, &chatFrame);
        rig.oneRead = Rara::LYTcpSocket::kReceiveBufferSize / chatFrame(0, Ending::lineText(0)).size() + 1;
        // No keep-alive: the host is slow after the close as long as for the
        // others.
        rig.keepAliveMs = 50;
        return check(rig);
    }

private slots:
    // The server closes its connection properly while the reading waits for
    // a host that lags (its close behind what this side's system holds, or
    // behind what its own holds for want of room on this side; the rows:
    // LYEndingSession::Server): without a keep-alive nothing is written to
    // it, every chat it sent before reaches the host, in order, and the
    // connection comes back quietly, without a line.
    void whileTheReadingWaitsForTheHost_data() { LYTest::LYEndingSession::addServersWhileTheReadingWaits(); }
    void whileTheReadingWaitsForTheHost()
    {
        QFETCH(LYTest::LYEndingSession::Server, server);
        // The watchdog gives a loaded machine's flood a second.
        const QString wrong = underAFlood(1000, [server](const LYTest::LYEndingSession::FloodRig &rig) {
            return LYTest::LYEndingSession::whileTheReadingWaits(rig, server);
        });
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The host's thread is busy while the chat brings 2,000 chats, a gift
    // that waits for the first gift list and a chat after it; then the
    // session ends. What the end lets out is what came first: here all of
    // it, before the end's lines.
    void anEndingSessionLetsOutWhatCameFirst_data() { LYTest::LYEndingSession::addEnds(); }
    void anEndingSessionLetsOutWhatCameFirst()
    {
        QFETCH(LYTest::LYEndingSession::End, end);
        using Ending = LYTest::LYEndingSession;
        Rig rig;
        // The room's first session: no cache file, and the list does not answer.
        rig.limits = {{QStringLiteral("giftlist.firstWaitMs"), 60000}};
        QVERIFY(rig.setUp());
        rig.gifts.setAnswer("GET", kGiftPath, LYHttpAnswer::stall());
        QVERIFY(rig.startAndLogIn());
        QVERIFY(rig.dm->awaitsFirstGiftList());
        QVERIFY(LYTest::waitFor([&] { return rig.statusLines() == startLines(true); }));
        rig.got.clear();
        rig.chat.push(Ending::chats(Ending::kLines, chatFrame)
                      + LYFakeQuanminServer::giftMessage(1, QStringLiteral("13"), QStringLiteral("送礼人"),
                                                         QStringLiteral("小心心"), 3)
                      + chatFrame(14, Ending::afterTheGift()));
        const QString wrong = Ending::endWhileBusy(*rig.dm, rig.got, end, kRoom);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The host deletes or stops the chat from a line its own stop or start
    // hands it; under the sanitizers, any use of the deleted chat fails. A
    // lost connection comes back without a line, or restarts: no failure
    // line to end on.
    void hostEndsTheChatInsideItsCall_data() { LYTest::LYEndingSession::addHostEndsInItsCallRows(true, false); }
    void hostEndsTheChatInsideItsCall()
    {
        using Ending = LYTest::LYEndingSession;
        QFETCH(Ending::End, end);
        QFETCH(bool, deletes);
        QFETCH(Ending::On, on);
        // The room's first session: no cache file, and the gift list never
        // comes, nor does the wait for it end.
        Rig rig;
        rig.limits = {{QStringLiteral("giftlist.firstWaitMs"), 60000}};
        QVERIFY(rig.setUp());
        rig.gifts.setAnswer("GET", kGiftPath, LYHttpAnswer::stall());
        Ending::Rig ending;
        ending.make = [&rig] { return rig.dm.release(); };
        ending.room = kRoom;
        ending.join = [&rig](Rara::LYDanMuReceiver &dm, const QString &room) {
            dm.startDanMu(room);
            return rig.chat.waitForLogins(1, 10000)
                   && LYTest::waitFor([&] { return rig.statusLines() == startLines(true) && dm.queuedRecords() == 0; });
        };
        ending.pushHeldGift = [&rig] {
            rig.chat.push(LYFakeQuanminServer::giftMessage(1, QStringLiteral("13"), QStringLiteral("送礼人"),
                                                           QStringLiteral("小心心"), 3)
                          + chatFrame(14, Ending::afterTheGift()));
        };
        const QString wrong = Ending::hostEndsInItsCall(ending, end, deletes, on);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void deleteWhileRunning()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        QByteArray burst;
        for (int i = 0; i < 2000; ++i)
            burst += LYFakeQuanminServer::chatMessage(i, QStringLiteral("u"), QString::number(i));
        rig.chat.push(burst);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.records().isEmpty(), 10000);
        rig.dm.reset();
        QVERIFY(rig.chat.waitForClosed(0));
        const int reported = rig.got.size();
        QTest::qWait(100);
        QCOMPARE(rig.got.size(), reported);
    }
};

LY_TEST_MAIN_CORE(TestQuanminDM)
#include "tst_QuanminDM.moc"
