// The chat receiver against loopback fakes of the web host, the gift-list
// service and the chat server.
#include "LYCallWatch.h"
#include "LYDanMuRecord.h"
#include "LYEndingSession.h"
#include "LYHostOrder.h"
#include "LYFakeHttpServer.h"
#include "LYFakeZhanqiServer.h"
#include "LYLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestCa.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"
#include "SessionLogFile.h"
#include "ZhanqiDM.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>

#include <memory>

using LYTest::LYFakeHttpServer;
using LYTest::LYFakeZhanqiServer;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;
using Rara::ZhanqiDM;

namespace {

const QString kRoomPath = QStringLiteral("/9527");
const QString kRoomId = QStringLiteral("123456");
const QString kUid = QStringLiteral("777");
const QString kNickname = QStringLiteral("房主");
const QString kSid = QStringLiteral("sid-6f1c0a2e9b7d4e58");
const int kGid = 3;
const int kTimestamp = 1700000000;
const QString kDescriptionPath = QStringLiteral("/api/static/live.roomid/123456.json");
const QString kTicketPath = QStringLiteral("/api/public/room.viewer");
const QString kGiftPath = QStringLiteral("/api/v1/platform_gift/info");

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray roomPage(const QString &roomId, const QString &uid)
{
    return "<html><script>var cfg = {\"oRoom\":{\"RoomId\":" + roomId.toUtf8()
        + ",\"ComLayer\":\"1\",\"Title\":\"t\"},\"oUser\":{\"uid\":\"" + uid.toUtf8() + "\",\"x\":1}};</script></html>";
}

QByteArray description(const QJsonValue &servers)
{
    QJsonObject data{{"id", 123456}, {"nickname", kNickname}};
    if (!servers.isNull())
        data.insert("flashvars", QJsonObject{{"Servers", servers}});
    return json({{"code", 0}, {"data", data}});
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
    QString event() const
    {
        return QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("event")).toString();
    }
};

QStringList startLines(bool connected)
{
    return {LYDanMuStatusText::prepareDanMu(), LYDanMuStatusText::prepareServer(),
            connected ? LYDanMuStatusText::connected() : LYDanMuStatusText::connectFailed()};
}

struct Rig
{
    LYTest::LYTempAppData appData;
    LYFakeHttpServer web;
    LYFakeZhanqiServer chat;
    // Before the receiver, which may still report as it goes.
    QList<Received> got;
    std::unique_ptr<ZhanqiDM> dm;
    QList<QPair<QString, int>> limits; // services.ini [Limits]

    // servers: the room description's "Servers" value; undefined: the fake
    // chat server's list. ca: serve HTTPS with its certificate, and trust it.
    bool setUp(const QJsonValue &servers = QJsonValue(QJsonValue::Undefined), const LYTest::LYTestCa *ca = nullptr)
    {
        if (!(ca ? web.listenTls(ca->serverCertificate(), ca->serverKey()) : web.listen()))
            return false;
        if (chat.port() == 0 && !chat.listen())
            return false;
        const QString origin = QStringLiteral("%1://127.0.0.1:%2").arg(ca ? "https" : "http").arg(web.port());
        appData.writeServices({{QStringLiteral("zhanqi.web"), origin}, {QStringLiteral("giftlist.api"), origin}},
                              limits);
        if (ca) {
            QSettings services(appData.file(QStringLiteral("Deveruv/services.ini")), QSettings::IniFormat);
            services.setValue(QStringLiteral("TLS/caFile"), ca->caCertPath());
        }
        web.setAnswer("GET", kGiftPath,
                      LYHttpAnswer::make(200, json({{"code", 0}, {"data", QJsonObject{{"7", QJsonObject{{"name", "花"}, {"price", 15}}}}}})));
        web.setAnswer("GET", kRoomPath, LYHttpAnswer::make(200, roomPage(kRoomId, kUid), "text/html"));
        web.setAnswer("GET", kDescriptionPath,
                      LYHttpAnswer::make(200, description(servers.isUndefined()
                                                              ? QJsonValue(LYFakeZhanqiServer::serversValue(
                                                                  QStringLiteral("127.0.0.1"), chat.port()))
                                                              : servers)));
        web.setAnswer("GET", kTicketPath,
                      LYHttpAnswer::make(200, json({{"code", 0},
                                                    {"data", QJsonObject{{"gid", kGid}, {"sid", kSid}, {"timestamp", kTimestamp}}}})));
        dm.reset(new ZhanqiDM);
        QObject::connect(dm.get(), &ZhanqiDM::receiveMsg, [this](QString text, int kind) { got.append({text, kind}); });
        return true;
    }

    QString room() const { return web.urlText(kRoomPath); }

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

    // Every web request but the gift table's.
    QList<LYHttpRequest> lookUps() const
    {
        QList<LYHttpRequest> out;
        for (const LYHttpRequest &r : web.requests()) {
            if (r.path != kGiftPath)
                out << r;
        }
        return out;
    }

    QList<LYHttpRequest> webRequests(const QString &path) const
    {
        QList<LYHttpRequest> out;
        for (const LYHttpRequest &r : web.requests()) {
            if (r.path == path)
                out << r;
        }
        return out;
    }

    // Started and logged in.
    bool startAndLogIn()
    {
        dm->startDanMu(room());
        return chat.waitForRequests(QStringLiteral("loginreq"));
    }

    // Started, logged in, and the start's lines out.
    bool startAndSettle()
    {
        return startAndLogIn() && LYTest::waitFor([this] { return statusLines() == startLines(true); });
    }

    // The room's first session: no cache file, and the gift list does not
    // answer, so a gift waits for it as long as a test lasts. Set up and
    // started as startAndSettle.
    bool startWithTheGiftListStalled()
    {
        limits.append({QStringLiteral("giftlist.firstWaitMs"), 60000});
        if (!setUp())
            return false;
        web.setAnswer("GET", kGiftPath, LYHttpAnswer::stall());
        return startAndSettle() && dm->awaitsFirstGiftList();
    }
};

QByteArray chatFrame(int uid, const QString &message)
{
    return LYFakeZhanqiServer::chatMessage(uid, QStringLiteral("u"), message);
}

QByteArray giftInTheRoom()
{
    return LYFakeZhanqiServer::giftMessage(kRoomId.toInt(), 15, QStringLiteral("送礼人"), 7, QStringLiteral("花"), 2);
}

} // namespace

class TestZhanqiDM : public QObject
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
        QVERIFY(rig.setUp());
        QCOMPARE(rig.web.requestCount(), 0); // nothing asked on the host's thread
        const qint64 minutesBefore = QDateTime::currentSecsSinceEpoch() / 60;
        rig.dm->startDanMu(rig.room());
        QTRY_COMPARE(rig.statusLines(), startLines(true));
        const qint64 minutesAfter = QDateTime::currentSecsSinceEpoch() / 60;
        QTRY_VERIFY(rig.dm->isKeepAliveActive());

        // The gift table beside the chat, under the platform's word and cache file.
        QVERIFY(rig.appData.waitForGiftTable(QStringLiteral("zhanqiGiftJson.json")));
        const QList<LYHttpRequest> gifts = rig.webRequests(kGiftPath);
        QCOMPARE(gifts.size(), 1);
        QCOMPARE(gifts.at(0).queryItems().queryItemValue(QStringLiteral("platform")), QStringLiteral("zhanqi"));

        const QList<LYHttpRequest> requests = rig.lookUps();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(0).path, kRoomPath);
        QCOMPARE(requests.at(1).path, kDescriptionPath);
        QCOMPARE(requests.at(1).query, QString());
        QCOMPARE(requests.at(2).path, kTicketPath);
        QCOMPARE(requests.at(2).queryItems().queryItemValue(QStringLiteral("uid")), kUid);
        const qint64 t = requests.at(2).queryItems().queryItemValue(QStringLiteral("_t")).toLongLong();
        QVERIFY2(t >= minutesBefore && t <= minutesAfter, qPrintable(requests.at(2).query));
        for (const LYHttpRequest &r : requests) {
            QCOMPARE(r.method, QByteArray("GET"));
            QVERIFY(!r.hasHeader("Cookie"));
        }

        // svrisokreq, then on the server's answer getdefaultuc and loginreq.
        QVERIFY(rig.chat.waitForRequests(QStringLiteral("loginreq")));
        const QList<LYFakeZhanqiServer::Request> sent = rig.chat.requests();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.at(0).cmdid(), QStringLiteral("svrisokreq"));
        QCOMPARE(sent.at(0).command, quint16(1000));
        QCOMPARE(sent.at(1).cmdid(), QStringLiteral("getdefaultuc"));
        QCOMPARE(sent.at(1).json.value("roomid").toString(), kRoomId);
        QCOMPARE(sent.at(1).length, quint32(50));
        const QJsonObject login = sent.at(2).json;
        QCOMPARE(sent.at(2).command, quint16(10000));
        QCOMPARE(sent.at(2).length, quint32(sent.at(2).payload.size()));
        QCOMPARE(login.value("gid").toInt(), kGid);
        QCOMPARE(login.value("nickname").toString(), kNickname);
        QCOMPARE(login.value("roomid").toInt(), kRoomId.toInt());
        QCOMPARE(login.value("sid").toString(), kSid);
        QCOMPARE(login.value("ssid").toString(), kSid);
        QCOMPARE(login.value("timestamp").toInt(), kTimestamp);
        QCOMPARE(rig.chat.connectionCount(), 1);
    }

    void pageValuesAreEncodedInRequests()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        const QString oddId = QStringLiteral("\"../../x?y=1#z\"");
        const QString oddUid = QStringLiteral("a&_t=0&b=c d");
        rig.web.setAnswer("GET", kRoomPath, LYHttpAnswer::make(200, roomPage(oddId, oddUid), "text/html"));
        rig.dm->startDanMu(rig.room());
        QTRY_COMPARE(rig.webRequests(kTicketPath).size(), 1);

        const QList<LYHttpRequest> requests = rig.lookUps();
        QCOMPARE(requests.size(), 3);
        // The id stays one path segment, the uid one query value.
        QCOMPARE(requests.at(1).path, QStringLiteral("/api/static/live.roomid/") + oddId + QStringLiteral(".json"));
        QVERIFY(requests.at(1).query.isEmpty());
        QCOMPARE(requests.at(2).path, kTicketPath);
        const QUrlQuery query = requests.at(2).queryItems();
        QCOMPARE(query.queryItems().size(), 2);
        QCOMPARE(query.queryItemValue(QStringLiteral("uid"), QUrl::FullyDecoded), oddUid);
    }

    void httpsAddressesStayHttps()
    {
        LYTest::LYTestCa ca;
        QVERIFY2(ca.isValid(), qPrintable(ca.errorString()));
        Rig rig;
        QVERIFY(rig.setUp(QJsonValue(QJsonValue::Undefined), &ca));
        QVERIFY(rig.room().startsWith(QStringLiteral("https://")));
        QVERIFY(rig.startAndLogIn());

        // The server speaks only TLS: each look-up reached it, and the login
        // carries what they gave.
        QCOMPARE(rig.lookUps().size(), 3);
        QCOMPARE(rig.statusLines(), startLines(true));
        const QJsonObject login = rig.chat.requests(QStringLiteral("loginreq")).value(0).json;
        QCOMPARE(login.value("nickname").toString(), kNickname);
        QCOMPARE(login.value("sid").toString(), kSid);
    }

    void messagesBecomeRecordsInOrder()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        QVERIFY(rig.appData.waitForGiftTable(QStringLiteral("zhanqiGiftJson.json")));

        // Several frames in one write, then one cut into small writes.
        rig.chat.push(LYFakeZhanqiServer::chatMessage(11, QStringLiteral("主播"), QStringLiteral("hello"), 20, 0, QString())
                      + LYFakeZhanqiServer::chatMessage(12, QStringLiteral("房管"), QStringLiteral("rules"), 8, 1)
                      + LYFakeZhanqiServer::chatMessage(13, QStringLiteral("观众"), QStringLiteral("hi"), 3, 0)
                      + LYFakeZhanqiServer::giftMessage(654321, 14, QStringLiteral("别处"), 7, QStringLiteral("花"), 5)
                      + LYFakeZhanqiServer::giftMessage(kRoomId.toInt(), 15, QStringLiteral("送礼人"), 7, QStringLiteral("花"), 2)
                      + LYFakeZhanqiServer::fansLevelNotice(QStringLiteral("粉丝")));
        rig.chat.pushSplit(LYFakeZhanqiServer::carShow(QStringLiteral("贵宾"), QStringLiteral("驾到")), 5);

        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 7, 10000);
        const QList<Received> r = rig.records();
        const QList<int> kinds{r[0].kind, r[1].kind, r[2].kind, r[3].kind, r[4].kind, r[5].kind, r[6].kind};
        QCOMPARE(kinds, (QList<int>{DanMuAnchor, DanMuManager, DanMuBarrage, DanMuGift, DanMuText, DanMuText, DanMuJoin}));

        QVERIFY(r[0].data().value("name").toString().endsWith(QStringLiteral("主播")));
        QCOMPARE(r[0].data().value("message").toString(), QStringLiteral("hello"));
        QVERIFY(r[1].data().value("name").toString().endsWith(QStringLiteral("房管")));
        QCOMPARE(r[2].data().value("name").toString(), QStringLiteral("观众"));
        QCOMPARE(r[2].data().value("id").toString(), QStringLiteral("13"));
        QCOMPARE(r[2].data().value("platform").toString(), QStringLiteral("zhanqi"));
        // Only this room's gift, priced from the gift table: 15 x 2 / 10.
        QCOMPARE(r[3].event(), QStringLiteral("GiftBarrage"));
        QCOMPARE(r[3].data().value("name").toString(), QStringLiteral("送礼人"));
        QCOMPARE(r[3].data().value("giftCount").toString(), QStringLiteral("2"));
        QCOMPARE(r[3].data().value("giftPrice").toString(), QStringLiteral("3"));
        QVERIFY(r[4].text.startsWith(QStringLiteral("粉丝")));
        QCOMPARE(r[5].text, QStringLiteral("贵宾 驾到"));
        QCOMPARE(r[6].event(), QStringLiteral("JoinBarrage"));
        // Nothing but the start's lines among the status lines.
        QCOMPARE(rig.statusLines(), startLines(true));
    }

    void keepAliveOnTheClockWhileConnected()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        rig.dm->setKeepAlivePeriod(40);
        QVERIFY(rig.startAndLogIn());
        QVERIFY(rig.chat.waitForKeepAlives(3));
        for (const LYFakeZhanqiServer::Request &r : rig.chat.requests()) {
            if (r.command == LYFakeZhanqiServer::kKeepAliveCommand)
                QCOMPARE(r.header.size(), 12);
        }
    }

    void keepAliveAnswersUserOnline()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        rig.dm->setKeepAlivePeriod(3600 * 1000);
        QVERIFY(rig.startAndLogIn());
        QCOMPARE(rig.chat.keepAliveCount(), 0);
        rig.chat.push(LYFakeZhanqiServer::userOnline() + LYFakeZhanqiServer::userOnline()
                      + LYFakeZhanqiServer::userOnline());
        QVERIFY(rig.chat.waitForKeepAlives(3));
        QVERIFY(rig.records().isEmpty());
    }

    void peerClosingIsReported()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        rig.chat.closeConnection();
        QTRY_COMPARE_WITH_TIMEOUT(rig.statusLines().size(), 4, 10000);
        QCOMPARE(rig.statusLines(), startLines(true) << LYDanMuStatusText::connectFailed());
        // The closed socket keeps reading as closed: reported once all the same.
        QTest::qWait(200);
        QCOMPARE(rig.statusLines().size(), 4);

        rig.dm->stopDanMu();
        QCOMPARE(rig.statusLines().mid(4),
                 (QStringList{LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()}));
    }

    // A gift waits for the first gift list and the chat after it waits
    // behind; the server closes the connection meanwhile. The failure line
    // keeps its place behind them: it goes out when they do, not before.
    void aClosedConnectionIsReportedAfterTheRecordsBeforeIt()
    {
        Rig rig;
        QVERIFY(rig.startWithTheGiftListStalled());
        rig.chat.push(giftInTheRoom() + chatFrame(13, QStringLiteral("after the gift")));
        QVERIFY(LYTest::waitFor([&] { return rig.dm->isHoldingRecords(); }));
        rig.chat.closeConnection();
        // The gift, the chat and the failure line wait.
        QVERIFY(LYTest::waitFor([&] { return !rig.dm->isConnected() && rig.dm->queuedRecords() == 3; }));
        // The list fails: what waits goes out.
        rig.web.closeConnections();
        QVERIFY(LYTest::waitFor([&] { return rig.got.size() >= 6; }, 30000));

        QStringList after;
        for (const Received &r : rig.got.mid(3))
            after << LYTest::describedRecord(r.text, r.kind);
        QCOMPARE(after, (QStringList{QStringLiteral("gift 送礼人"), QStringLiteral("chat after the gift"),
                                     QStringLiteral("status ") + LYDanMuStatusText::connectFailed()}));
        QCOMPARE(rig.got.at(3).data().value("giftId").toString(), QStringLiteral("7"));
    }

    // The host's thread is busy while the chat brings 2,000 chats, a gift
    // that waits for the list and a chat after it; then the session ends.
    // What the end lets out is what came first: here all of it, before the
    // end's lines.
    void anEndingSessionLetsOutWhatCameFirst_data() { LYTest::LYEndingSession::addEnds(); }
    void anEndingSessionLetsOutWhatCameFirst()
    {
        QFETCH(LYTest::LYEndingSession::End, end);
        using Ending = LYTest::LYEndingSession;
        Rig rig;
        QVERIFY(rig.startWithTheGiftListStalled());
        rig.got.clear();
        rig.chat.push(Ending::chats(Ending::kLines, chatFrame) + giftInTheRoom() + chatFrame(13, Ending::afterTheGift()));
        const QString wrong = Ending::endWhileBusy(*rig.dm, rig.got, end, rig.room());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The server closes its connection properly, or sends slowly, while the
    // reading waits for a host that lags behind a flood of 50,000 chats a
    // second and keep-alives fall due every 50 ms (the rows:
    // LYEndingSession::Server). A close loses nothing: every chat it sent
    // before reaches the host, in order, then the failed connection's line,
    // and no keep-alive reaches the server after it. A slow server gets the
    // keep-alive at its period, and so does a server that floods
    // a host that keeps up (one due every second).
    void whileTheReadingWaitsForTheHost_data() { LYTest::LYEndingSession::addServersWhileTheReadingWaits("keep-alive"); }
    void whileTheReadingWaitsForTheHost()
    {
        using Ending = LYTest::LYEndingSession;
        QFETCH(Ending::Server, server);
        // Goes after the rig, whose fake's thread writes it.
        LYTest::LYChatFlood flood;
        Rig zhanqi;
        QVERIFY(zhanqi.setUp());
        zhanqi.dm->setKeepAlivePeriod(50);
        Ending::FloodRig rig = Ending::chatServerFlood(
            zhanqi, zhanqi.room(), [&] { return zhanqi.chat.waitForRequests(QStringLiteral("loginreq")); },
            startLines(true), flood, &chatFrame);
        rig.keepAliveMs = 50;
        rig.keepAlives = [&] { return zhanqi.chat.keepAliveCount(); };
        rig.closeLines = QStringList{LYDanMuStatusText::connectFailed()};
        const QString wrong = Ending::whileTheReadingWaits(rig, server);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The server's "user online" lies in what it still holds behind its
    // close while the reading waits for a host that lags, and its keep-alive
    // is far off: the answer, made from the reading thread as the host
    // takes the records down, follows the keep-alive's rule, so nothing reaches the
    // closed server to draw a reset, and every chat reaches the host, in
    // order, then the failed connection's line.
    void userOnlineBehindTheServersCloseLosesNothing()
    {
        using Ending = LYTest::LYEndingSession;
        // Far past what the reading takes before the close (the bound and
        // a thousand a second), well within what the systems hold.
        constexpr int userOnlineAfter = Rara::LYHostQueue::kMaxQueued * 5;
        LYTest::LYChatFlood flood;
        Rig zhanqi;
        QVERIFY(zhanqi.setUp());
        zhanqi.dm->setKeepAlivePeriod(600 * 1000);
        Ending::FloodRig rig = Ending::chatServerFlood(
            zhanqi, zhanqi.room(), [&] { return zhanqi.chat.waitForRequests(QStringLiteral("loginreq")); },
            startLines(true), flood, [](int i, const QString &message) {
                QByteArray frame = chatFrame(i, message);
                if (i == userOnlineAfter)
                    frame += LYFakeZhanqiServer::userOnline();
                return frame;
            });
        // How long the reading waits after the close, as in the other rows.
        rig.keepAliveMs = 50;
        rig.keepAlives = [&] { return zhanqi.chat.keepAliveCount(); };
        rig.closeLines = QStringList{LYDanMuStatusText::connectFailed()};
        const QString wrong = Ending::serverClosesBehindAFullBuffer(rig);
        // The row is in place only when the flood came as far as the "user
        // online".
        QVERIFY2(flood.written() > userOnlineAfter, qPrintable(QString::number(flood.written())));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The host deletes or stops the chat from a line its own stop or start
    // hands it; under the sanitizers, any use of the deleted chat fails.
    void hostEndsTheChatInsideItsCall_data() { LYTest::LYEndingSession::addHostEndsInItsCallRows(true, true); }
    void hostEndsTheChatInsideItsCall()
    {
        using Ending = LYTest::LYEndingSession;
        QFETCH(Ending::End, end);
        QFETCH(bool, deletes);
        QFETCH(Ending::On, on);
        // The room's first session: no cache file, and the gift list never
        // comes, nor does the wait for it end.
        Rig rig;
        rig.limits.append({QStringLiteral("giftlist.firstWaitMs"), 60000});
        QVERIFY(rig.setUp());
        rig.web.setAnswer("GET", kGiftPath, LYHttpAnswer::stall());
        Ending::Rig ending;
        ending.make = [&rig] { return rig.dm.release(); };
        ending.room = rig.room();
        ending.join = [&rig](Rara::LYDanMuReceiver &dm, const QString &room) {
            dm.startDanMu(room);
            return rig.chat.waitForRequests(QStringLiteral("loginreq"))
                   && LYTest::waitFor([&] { return rig.statusLines() == startLines(true) && dm.queuedRecords() == 0; });
        };
        ending.pushHeldGift = [&rig] { rig.chat.push(giftInTheRoom() + chatFrame(13, Ending::afterTheGift())); };
        ending.failConnection = [&rig] { rig.chat.closeConnection(); };
        const QString wrong = Ending::hostEndsInItsCall(ending, end, deletes, on);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void badServerListIsRefused_data()
    {
        // servers: the description's "Servers" value (none when null); with
        // encode, JSON text whose PORT becomes the fake chat server's port
        // (an entry taken wrongly would show as a connection), sent as Base64.
        QTest::addColumn<QString>("servers");
        QTest::addColumn<bool>("encode");
        QTest::newRow("missing") << QString() << false;
        QTest::newRow("not Base64") << QStringLiteral("%%%not base64%%%") << false;
        QTest::newRow("not JSON") << QStringLiteral("not json") << true;
        QTest::newRow("empty list") << QStringLiteral("{\"list\":[]}") << true;
        QTest::newRow("a key named twice")
            << QStringLiteral("{\"list\":[1],\"list\":[{\"ip\":\"127.0.0.1\",\"port\":PORT}]}") << true;
        QTest::newRow("host with a path") << QStringLiteral("{\"list\":[{\"ip\":\"127.0.0.1/chat\",\"port\":PORT}]}") << true;
        QTest::newRow("host with a scheme") << QStringLiteral("{\"list\":[{\"ip\":\"tcp://127.0.0.1\",\"port\":PORT}]}") << true;
        QTest::newRow("host with a user") << QStringLiteral("{\"list\":[{\"ip\":\"me@127.0.0.1\",\"port\":PORT}]}") << true;
        QTest::newRow("host with a port") << QStringLiteral("{\"list\":[{\"ip\":\"127.0.0.1:PORT\",\"port\":PORT}]}") << true;
        QTest::newRow("port zero") << QStringLiteral("{\"list\":[{\"ip\":\"127.0.0.1\",\"port\":0}]}") << true;
        QTest::newRow("port too big") << QStringLiteral("{\"list\":[{\"ip\":\"127.0.0.1\",\"port\":70000}]}") << true;
    }

    void badServerListIsRefused()
    {
        QFETCH(QString, servers);
        QFETCH(bool, encode);
        Rig rig;
        QVERIFY(rig.chat.listen());
        if (encode) {
            servers.replace(QStringLiteral("PORT"), QString::number(rig.chat.port()));
            servers = QString::fromLatin1(servers.toUtf8().toBase64());
        }
        QVERIFY(rig.setUp(servers.isNull() ? QJsonValue() : QJsonValue(servers)));
        rig.dm->startDanMu(rig.room());

        QTRY_COMPARE(rig.statusLines(), startLines(false));
        QVERIFY(!rig.dm->isKeepAliveActive());
        // The ticket is still fetched; nothing reaches any chat server.
        QCOMPARE(rig.webRequests(kTicketPath).size(), 1);
        QTest::qWait(100);
        QCOMPARE(rig.chat.connectionCount(), 0);
        QVERIFY(rig.records().isEmpty());
    }

    // The look-ups run on the receiver's thread: a room page that does not
    // answer holds up neither startDanMu nor the host, and deleting the
    // receiver meanwhile ends the look-up rather than waiting for it.
    void lookUpStallsOffTheHostThread_data()
    {
        QTest::addColumn<bool>("deleteMeanwhile");
        QTest::newRow("page fails") << false;
        QTest::newRow("receiver deleted") << true;
    }

    void lookUpStallsOffTheHostThread()
    {
        QFETCH(bool, deleteMeanwhile);
        // The page stalls for longer than any wait of the test: the calls
        // return while it stalls.
        Rig rig;
        rig.limits = {{QStringLiteral("http.totalTimeoutMs"), 600000}};
        QVERIFY(rig.setUp());
        rig.web.setAnswer("GET", kRoomPath, LYHttpAnswer::stall());
        const auto endTheStall = [&] { rig.web.closeConnections(); };
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { rig.dm->startDanMu(rig.room()); }, endTheStall),
                 "the start waited for the room page");
        QCOMPARE(rig.statusLines(), startLines(true).mid(0, 2));
        QTRY_COMPARE(rig.webRequests(kRoomPath).size(), 1);

        if (deleteMeanwhile) {
            QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { rig.dm.reset(); }, endTheStall),
                     "the delete waited for the room page");
            QCOMPARE(rig.statusLines(), startLines(true).mid(0, 2));
        } else {
            rig.web.closeConnections();
            // An empty page: no room id, no server, but the ticket is asked.
            QTRY_COMPARE(rig.statusLines(), startLines(false));
            QCOMPARE(rig.webRequests(kTicketPath).size(), 1);
        }
        QCOMPARE(rig.chat.connectionCount(), 0);
    }

    // A stop in the middle of a flood: what went out before the stop's
    // lines is the flood's beginning, in order, and nothing follows them.
    void aStopDuringAFloodLetsNothingOutAfterItsLines()
    {
        using Ending = LYTest::LYEndingSession;
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndSettle());
        rig.got.clear();
        rig.chat.push(Ending::chats(Ending::kFlood, chatFrame));
        const QString wrong = Ending::stopDuringAFlood(*rig.dm, rig.got);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void stopLeavesAndReportsNothingMore()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        rig.dm->setKeepAlivePeriod(20);
        QVERIFY(rig.startAndLogIn());
        // Messages under way while the chat stops.
        QByteArray burst;
        for (int i = 0; i < 500; ++i)
            burst += LYFakeZhanqiServer::chatMessage(i, QStringLiteral("u"), QString::number(i));
        rig.chat.push(burst);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.records().isEmpty(), 10000);
        rig.dm->stopDanMu();
        const int reported = rig.got.size();
        QCOMPARE(rig.got.at(reported - 2).text, LYDanMuStatusText::prepareLeave());
        QCOMPARE(rig.got.at(reported - 1).text, LYDanMuStatusText::left());
        QVERIFY(!rig.dm->isKeepAliveActive());
        QVERIFY(rig.chat.tcp().waitForClosed(0));

        const int keepAlives = rig.chat.keepAliveCount();
        QTest::qWait(200);
        QCOMPARE(rig.got.size(), reported);
        QCOMPARE(rig.chat.keepAliveCount(), keepAlives);
    }

    void stopBeforeStart()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        rig.dm->stopDanMu();
        QCOMPARE(rig.statusLines(), (QStringList{LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()}));
        QCOMPARE(rig.chat.connectionCount(), 0);
    }

    void startAgainUsesANewConnection()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        rig.dm->startDanMu(rig.room());
        QVERIFY(rig.chat.waitForRequests(QStringLiteral("loginreq"), 2));
        QCOMPARE(rig.chat.connectionCount(), 2);
        QVERIFY(rig.chat.tcp().waitForClosed(0));
        QVERIFY(rig.chat.tcp().isOpen(1));
        // The first connection's end is the receiver's own doing, not a loss.
        QCOMPARE(rig.statusLines(), startLines(true) + startLines(true));

        rig.chat.push(LYFakeZhanqiServer::chatMessage(1, QStringLiteral("u"), QStringLiteral("once")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 1, 10000);
    }

    void deleteWhileRunning()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        QByteArray burst;
        for (int i = 0; i < 2000; ++i)
            burst += LYFakeZhanqiServer::chatMessage(i, QStringLiteral("u"), QString::number(i));
        rig.chat.push(burst);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.records().isEmpty(), 10000);
        rig.dm.reset();
        QVERIFY(rig.chat.tcp().waitForClosed(0));
        const int reported = rig.got.size();
        QTest::qWait(100);
        QCOMPARE(rig.got.size(), reported);
    }

    void secretsStayOutOfTheLog()
    {
        m_output->clear();
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        rig.dm->stopDanMu();
        const QStringList output = m_output->lines();
        QVERIFY(!output.isEmpty());
        for (const QString &line : output)
            QVERIFY2(!line.contains(kSid), qPrintable(line));
    }

    // An id missing from the table: the platform's own default entry and
    // the platform's own diagnostic.
    void giftMissingFromTable_data()
    {
        QTest::addColumn<QString>("giftId");
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<bool>("missing");
        QTest::newRow("in the table") << "7" << QJsonObject{{"name", "花"}, {"price", 15}} << false;
        QTest::newRow("not in the table")
            << "99" << QJsonObject{{"name", "99"}, {"id", "99"}, {"price", "0"}, {"iconUrl", ""}} << true;
    }

    void giftMissingFromTable()
    {
        QFETCH(QString, giftId);
        QFETCH(QJsonObject, entry);
        QFETCH(bool, missing);
        Rig rig;
        QVERIFY(rig.setUp());
        rig.dm->getPlatformGiftInfo();
        m_output->clear();
        QCOMPARE(QJsonDocument::fromJson(rig.dm->giftInfo(giftId).toUtf8()).object(), entry);
        const QString output = m_output->text();
        QCOMPARE(output.contains(QLatin1String("gift info is not find!")), missing);
        QVERIFY2(!output.contains(QLatin1String("giftID not fond!")), qPrintable(output));
    }

    void floodArrivesWholeAndInOrder()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        const int count = 20000;
        QByteArray flood;
        for (int i = 0; i < count; ++i)
            flood += LYFakeZhanqiServer::chatMessage(i, QStringLiteral("u"), QString::number(i));
        rig.chat.push(flood);

        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), count, 120000);
        const QList<Received> records = rig.records();
        for (int i = 0; i < count; ++i)
            QCOMPARE(records.at(i).data().value("message").toString(), QString::number(i));
        QCOMPARE(rig.statusLines(), startLines(true));
    }
};

LY_TEST_MAIN_CORE(TestZhanqiDM)
#include "tst_ZhanqiDM.moc"
