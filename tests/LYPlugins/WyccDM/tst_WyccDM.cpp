#include "HuomaoDM.h"
#include "LYCallJS.h"
#include "LYEndingSession.h"
#include "LYHostOrder.h"
#include "LYWebTestMain.h"
#include "WyccRig.h"

#include <QElapsedTimer>

using LYTest::LYFakeWyccServer;
using LYTest::LYMsgPackValue;

namespace {

const QString kGiftPath = LYTest::LYFakeWyccWeb::giftListPath();

QStringList successLines()
{
    return {LYDanMuStatusText::loggedIn(), LYDanMuStatusText::prepareServer(), LYDanMuStatusText::connected()};
}

int giftRequests(const LYTest::LYFakeWyccWeb &web)
{
    return web.giftListRequests().size();
}

// The longest gift wait the setting allows: a held gift waits until the test
// ends the stalled first fetch.
constexpr int kLongestWaitMs = 60000;
const QList<QPair<QString, int>> kLongestWait{{QStringLiteral("giftlist.firstWaitMs"), kLongestWaitMs}};

} // namespace

class TestWyccDM : public QObject
{
    Q_OBJECT

    template <class Receiver>
    void keepsGiftList(const QString &rocket)
    {
        WyccRigOf<Receiver> rig;
        QVERIFY(rig.setUp());
        rig.dm->setGiftRetryInterval(0);
        QVERIFY(rig.startChat());
        rig.chat.pushGift({QStringLiteral("甲"), 1001, 1});
        QVERIFY(rig.waitRecords(1));
        QCOMPARE(rig.lines.records().at(0).data().value("giftName").toString(), rocket);

        rig.web.server().setAnswer(kGiftPath, LYTest::LYHttpAnswer::make(500, "down"));
        rig.dm->stopDanMu();
        QVERIFY(rig.startChat());
        rig.chat.pushGift({QStringLiteral("乙"), 1001, 2});
        QVERIFY(rig.waitRecords(2));
        const QJsonObject d = rig.lines.records().at(1).data();
        QCOMPARE(d.value("giftName").toString(), rocket);
        QCOMPARE(d.value("giftPrice").toString(), QStringLiteral("50000"));
        QCOMPARE(giftRequests(rig.web), 1);
    }

    // The host deletes or stops the chat from a line its own stop or start
    // hands it (a start's first line comes from its page start, after the
    // call); under the sanitizers, any use of the deleted chat fails.
    template <class Receiver>
    void hostEndsInItsCall()
    {
        using Ending = LYTest::LYEndingSession;
        QFETCH(Ending::End, end);
        QFETCH(bool, deletes);
        QFETCH(Ending::On, on);
        WyccRigOf<Receiver> rig;
        // The gift list never comes, nor does the wait for it end.
        QVERIFY(rig.setUp(QString(), QString(), kLongestWait));
        rig.web.server().setAnswer(kGiftPath, LYTest::LYHttpAnswer::stall());
        Ending::Rig kit;
        kit.make = [&rig] { return rig.dm.release(); };
        kit.room = rig.roomUrl();
        kit.join = [&rig](Rara::LYDanMuReceiver &dm, const QString &room) {
            dm.startDanMu(room);
            return LYTest::waitFor([&] {
                return rig.seen(40962, 3) == 1 && rig.chat.keyedClients() == 1 && giftRequests(rig.web) == 1
                       && dm.queuedRecords() == 0;
            });
        };
        kit.startFirstLine = LYDanMuStatusText::loggedIn();
        kit.pushHeldGift = [&rig] {
            rig.chat.pushGift({QStringLiteral("甲"), 1001, 2});
            rig.chat.pushChat(7, QStringLiteral("乙"), Ending::afterTheGift());
        };
        kit.failConnection = [&rig] { rig.chat.closeClients(); };
        const QString wrong = Ending::hostEndsInItsCall(kit, end, deletes, on);
        rig.web.server().closeConnections();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

private slots:
    // The session as the fake sees it: key request in clear, everything
    // after it enciphered, registration and room entry as laid out.
    void sessionOnTheWire()
    {
        WyccRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startChat());
        QCOMPARE(rig.lines.statusLines(), successLines());

        const QList<LYFakeWyccServer::Message> all = rig.chat.messages();
        QVERIFY(all.size() >= 5);
        QCOMPARE(all[0].raw.toHex(), QByteArray("0018010000000000c0"));
        QVERIFY(!all[0].enciphered);
        QCOMPARE(rig.seen(6144, 1), 1);

        const auto token = rig.chat.messagesOf(6144, 32);
        QCOMPARE(token.size(), 1);
        QVERIFY(token[0].enciphered);
        QVERIFY(token[0].raw != token[0].plain); // what went over the wire was not the frame in clear
        QCOMPARE(token[0].plain.toHex(), QByteArray("0018200000000000c0"));

        const auto registration = rig.chat.messagesOf(6144, 2);
        QCOMPARE(registration.size(), 1);
        const LYMsgPackValue reg = registration[0].body;
        QCOMPARE(reg.keys(), QStringList({"web-cc", "macAdd", "device_token", "page_uuid", "browser", "system", "memory",
                                          "version", "webccType"}));
        QCOMPARE(int(reg.value("web-cc").format), 0xcb);
        QCOMPARE(reg.value("macAdd").text, QStringLiteral("device-token-1"));
        QCOMPARE(reg.value("device_token").text, QStringLiteral("device-token-1"));
        QCOMPARE(reg.value("page_uuid").text, QString::fromLatin1(LYTest::LYFakeWyccWeb::kUuid));
        QCOMPARE(reg.value("system").text, QStringLiteral("win"));
        QCOMPARE(reg.value("webccType").integer, 4000);

        const auto enter = rig.chat.messagesOf(512, 1);
        QCOMPARE(enter.size(), 1);
        const LYMsgPackValue room = enter[0].body;
        QCOMPARE(room.keys(), QStringList({"roomId", "cid", "gametype"}));
        QCOMPARE(int(room.value("roomId").format), 0xce); // 361433 needs 32 bits
        QCOMPARE(room.value("roomId").integer, 361433);
        QCOMPARE(int(room.value("cid").format), 0xcd);
        QCOMPARE(room.value("cid").integer, 678);
        QCOMPARE(int(room.value("gametype").format), 0x03);

        const LYMsgPackValue follow = rig.chat.messagesOf(40962, 3).first().body;
        QCOMPARE(follow.keys(), QStringList({"uid", "follow_uid"}));
        QCOMPARE(follow.value("uid").integer, 12345);
        QCOMPARE(follow.value("follow_uid").integer, 12345);
        QCOMPARE(rig.chat.connections(), 1);
    }

    void chatRecordsAndFigures_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::newRow("plain") << false;
        QTest::newRow("compressed") << true;
    }
    void chatRecordsAndFigures()
    {
        QFETCH(bool, compressed);
        WyccRig rig;
        QVERIFY(rig.setUp());
        rig.chat.setFollowers(88);
        rig.chat.setCompressed(compressed);
        QVERIFY(rig.startChat());
        QVERIFY(LYTest::waitFor([&] { return rig.lastFigures().value("attention").toString() == "88"; }));

        rig.chat.pushViewers(4321);
        rig.chat.pushEntries({{QStringLiteral("路人"), 0, 0, 0}, {QStringLiteral("贵族"), 5, 4, 3}});
        rig.chat.pushChat(5000000000LL, QStringLiteral("观众"), QStringLiteral("主播好"));
        rig.chat.pushGift({QStringLiteral("甲"), 1001, 2});
        rig.chat.pushGiftBatch({{QStringLiteral("a"), 1001, 1}, {QStringLiteral("b"), 77, 3}, {QStringLiteral("c"), 1002, 9}});
        QVERIFY(rig.waitRecords(7));
        QVERIFY(LYTest::waitFor([&] { return rig.lastFigures().value("online").toString() == "4321"; }));
        QCOMPARE(rig.lastFigures().value("attention").toString(), QStringLiteral("88"));

        const auto records = rig.lines.records();
        QCOMPARE(records.size(), 7);
        QCOMPARE(records[0].kind, int(DanMuText));
        QCOMPARE(records[0].text, QStringLiteral("路人 进入本房"));
        QCOMPARE(records[1].kind, int(DanMuJoin));
        QCOMPARE(records[1].data().value("noble").toString(), QStringLiteral("12"));
        QCOMPARE(records[2].kind, int(DanMuBarrage));
        QCOMPARE(records[2].data().value("id").toString(), QStringLiteral("5000000000"));
        QCOMPARE(records[2].data().value("name").toString(), QStringLiteral("观众"));
        QCOMPARE(records[2].data().value("message").toString(), QStringLiteral("主播好"));
        QCOMPARE(records[2].data().value("platform").toString(), QStringLiteral("wycc"));
        QCOMPARE(records[3].kind, int(DanMuGift));
        QCOMPARE(records[3].data().value("giftName").toString(), QStringLiteral("火箭"));
        QCOMPARE(records[3].data().value("giftPrice").toString(), QStringLiteral("50000"));
        QCOMPARE(records[3].data().value("giftCount").toString(), QStringLiteral("2"));
        QStringList batch;
        for (int i = 4; i < 7; ++i)
            batch << records[i].data().value("name").toString() + '=' + records[i].data().value("giftName").toString();
        QCOMPARE(batch, QStringList({"a=火箭", "b=", "c=鲜花"}));

        // The gift list was asked for "cc", once.
        const QList<LYTest::LYHttpRequest> asked = rig.web.giftListRequests();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().queryItems().queryItemValue("platform"), QStringLiteral("cc"));
    }

    // The gift list once fetched is kept for the receiver's life: a later
    // start asks for it no more, and a gift service that fails meanwhile
    // leaves gifts named and priced.
    void giftListKeptAcrossStarts_data()
    {
        QTest::addColumn<bool>("huomao");
        QTest::newRow("cc") << false;
        QTest::newRow("huomao") << true;
    }
    void giftListKeptAcrossStarts()
    {
        QFETCH(bool, huomao);
        if (huomao)
            keepsGiftList<Rara::HuomaoDM>(QStringLiteral("huomao-火箭"));
        else
            keepsGiftList<Rara::WyccDM>(QStringLiteral("火箭"));
    }

    // A gift-list service that never answers holds no start back: the chat
    // connects at once. A gift that comes first waits for the list, with the
    // chat after it, and goes out unnamed once the wait has passed, as when
    // the list cannot be had.
    void aStalledGiftListHoldsNoStartBack()
    {
        WyccRig rig;
        QVERIFY(rig.setUp());
        rig.web.server().setAnswer(kGiftPath, LYTest::LYHttpAnswer::stall());
        rig.dm->startDanMu(rig.roomUrl());
        // The service's stall lasts the request's whole time-out (60 s).
        QVERIFY(rig.waitStatus(LYDanMuStatusText::connected(), 1, 30000));
        QVERIFY(LYTest::waitFor([&] { return rig.seen(40962, 3) == 1 && rig.chat.keyedClients() == 1; }));
        QVERIFY(LYTest::waitFor([&] { return giftRequests(rig.web) == 1; }));
        rig.chat.pushGift({QStringLiteral("甲"), 1001, 2});
        rig.chat.pushChat(7, QStringLiteral("乙"), QStringLiteral("after the gift"));
        QVERIFY(LYTest::waitFor([&] { return rig.dm->isHoldingRecords(); }));
        QVERIFY(rig.waitRecords(2));
        const QJsonObject d = rig.lines.records().at(0).data();
        QCOMPARE(d.value("giftId").toString(), QStringLiteral("1001"));
        QCOMPARE(d.value("giftName").toString(), QString());
        QCOMPARE(d.value("giftPrice").toString(), QString());
        QCOMPARE(rig.lines.records().at(1).data().value("message").toString(), QStringLiteral("after the gift"));
        rig.web.server().closeConnections();
    }

    // The host may stop the chat or delete it from any callback, the room
    // figures' among them, also while a gift waits for the first gift list:
    // nothing hangs, and what came before the figures reaches the host
    // first, in order, then the stop's lines. Huomao's receiver here; CC's
    // through its plug-in, whose host is handed the figures.
    void hostEndsTheChatFromRoomFigures_data() { LYTest::addHostEndsTheChatRows(); }
    void hostEndsTheChatFromRoomFigures()
    {
        QFETCH(bool, deletes);
        QFETCH(bool, held);
        WyccRigOf<Rara::HuomaoDM> rig;
        QVERIFY(rig.setUp(QString(), QString(), kLongestWait));
        if (held)
            rig.web.server().setAnswer(kGiftPath, LYTest::LYHttpAnswer::stall());
        rig.chat.setFollowers(88);
        QVERIFY(rig.startChat());
        // The follow answer's figures are the start's last.
        QVERIFY(LYTest::waitFor([&] { return rig.lastFigures().value("attention").toString() == "88"; }));

        QStringList got;
        bool ended = false;
        QObject host;
        QObject::connect(rig.dm.get(), &Rara::WyccDM::receiveMsg, &host,
                         [&](const QString &text, int kind) { got << LYTest::describedRecord(text, kind); });
        QObject::connect(rig.dm.get(), &Rara::WyccDM::receiveInfo, &host, [&](const QString &info) {
            got << LYTest::describedFigures(info);
            if (ended)
                return;
            ended = true;
            if (deletes)
                rig.dm.reset();
            else
                rig.dm->stopDanMu();
        });
        QStringList before;
        if (held) {
            QVERIFY(LYTest::waitFor([&] { return giftRequests(rig.web) == 1; }));
            rig.chat.pushGift({QStringLiteral("甲"), 1001, 2});
            before << QStringLiteral("gift 甲");
        }
        rig.chat.pushChat(7, QStringLiteral("乙"), QStringLiteral("before the figures"));
        rig.chat.pushViewers(4321);
        before << QStringLiteral("chat before the figures") << QStringLiteral("figures 4321");
        if (held) {
            // The gift waits, and the chat and the figures behind it.
            QVERIFY(LYTest::waitFor([&] { return rig.dm->isHoldingRecords() && rig.dm->queuedRecords() >= 3; }));
            QCOMPARE(got, QStringList());
            // The first fetch fails: what waits goes out.
            rig.web.server().closeConnections();
        }
        QVERIFY(LYTest::waitFor([&] { return ended; }));
        const QStringList stopLines =
            deletes ? QStringList()
                    : QStringList{QStringLiteral("status ") + LYDanMuStatusText::prepareLeave(),
                                  QStringLiteral("status ") + LYDanMuStatusText::left()};
        QCOMPARE(got, before + stopLines);
        QCOMPARE(!rig.dm, deletes);
        // The page's connection ends with the chat.
        QVERIFY(LYTest::waitFor([&] { return rig.chat.openClients() == 0; }));
    }

    void hostEndsTheChatInsideItsCall_data() { LYTest::LYEndingSession::addHostEndsInItsCallRows(true, true); }
    void hostEndsTheChatInsideItsCall() { hostEndsInItsCall<Rara::WyccDM>(); }
    void hostEndsHuomaosChatInsideItsCall_data() { LYTest::LYEndingSession::addHostEndsInItsCallRows(true, true); }
    void hostEndsHuomaosChatInsideItsCall() { hostEndsInItsCall<Rara::HuomaoDM>(); }

    // A server that closes while a gift waits for the first gift list: the
    // failure line goes out behind the gift and the chat that came before it.
    void aFailureLineWaitsBehindAHeldGift()
    {
        WyccRig rig;
        QVERIFY(rig.setUp(QString(), QString(), kLongestWait));
        rig.web.server().setAnswer(kGiftPath, LYTest::LYHttpAnswer::stall());
        QVERIFY(rig.startChat());
        QVERIFY(LYTest::waitFor([&] { return giftRequests(rig.web) == 1; }));
        rig.chat.pushGift({QStringLiteral("甲"), 1001, 2});
        rig.chat.pushChat(7, QStringLiteral("乙"), QStringLiteral("after the gift"));
        QVERIFY(LYTest::waitFor([&] { return rig.dm->isHoldingRecords() && rig.dm->queuedRecords() >= 2; }));
        rig.chat.closeClients();
        // The page's close came, and waits behind them.
        QVERIFY(LYTest::waitFor([&] { return rig.dm->queuedRecords() >= 3; }));
        // The first fetch fails: what waits goes out.
        rig.web.server().closeConnections();
        QVERIFY(rig.waitRecords(2));
        QVERIFY(rig.waitStatus(LYDanMuStatusText::connectFailed()));
        QStringList got;
        for (const LYTest::LYReceived &r : rig.lines.all())
            got << LYTest::describedRecord(r.text, r.kind);
        QStringList expected;
        for (const QString &line : successLines())
            expected << QStringLiteral("status ") + line;
        expected << QStringLiteral("gift 甲") << QStringLiteral("chat after the gift")
                 << QStringLiteral("status ") + LYDanMuStatusText::connectFailed();
        QCOMPARE(got, expected);
    }

    // A negative wait setting counts as no wait: a gift that finds the first
    // gift list on its way goes out at once, unnamed, with the chat after
    // it, and not when the stalled fetch ends.
    void aNegativeGiftWaitWaitsNoTime()
    {
        WyccRig rig;
        QVERIFY(rig.setUp(QString(), QString(), {{QStringLiteral("giftlist.firstWaitMs"), -1}}));
        rig.web.server().setAnswer(kGiftPath, LYTest::LYHttpAnswer::stall());
        QVERIFY(rig.startChat());
        QVERIFY(LYTest::waitFor([&] { return giftRequests(rig.web) == 1; }));
        rig.chat.pushGift({QStringLiteral("甲"), 1001, 2});
        rig.chat.pushChat(7, QStringLiteral("乙"), QStringLiteral("after the gift"));
        // The stall lasts the request's whole time-out (60 s).
        QVERIFY(rig.waitRecords(2, 10000));
        QStringList got;
        for (const LYTest::LYReceived &r : rig.lines.records())
            got << LYTest::describedRecord(r.text, r.kind);
        QCOMPARE(got, QStringList({QStringLiteral("gift 甲"), QStringLiteral("chat after the gift")}));
        QCOMPARE(rig.lines.records().at(0).data().value("giftName").toString(), QString());
        rig.web.server().closeConnections();
    }

    // Ids beyond 2^53 reach the records exactly.
    void idsBeyondADoubleStayExact()
    {
        WyccRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startChat());
        const qint64 id = (1LL << 60) + 1;
        rig.chat.pushChat(id, QStringLiteral("n"), QStringLiteral("hi"));
        rig.chat.pushGift({QStringLiteral("n"), id, 1});
        QVERIFY(rig.waitRecords(2));
        QCOMPARE(rig.lines.records().at(0).data().value("id").toString(), QStringLiteral("1152921504606846977"));
        QCOMPARE(rig.lines.records().at(1).data().value("giftId").toString(), QStringLiteral("1152921504606846977"));
    }

    // Frames that do not decode are dropped; the cipher stays in step, so the
    // next message reads.
    void badFramesAreDropped()
    {
        WyccRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startChat());
        QByteArray mismatch = LYFakeWyccServer::frame(515, 1, LYFakeWyccServer::chatBody(1, "x", "lost"), true);
        mismatch[8] = char(mismatch[8] + 1);
        rig.chat.pushRaw(mismatch);
        rig.chat.pushRaw(LYFakeWyccServer::frame(515, 1, QByteArray("\xc1\xc1", 2)));
        rig.chat.pushRaw(QByteArray("\x03\x02", 2));
        rig.chat.pushChat(2, QStringLiteral("n"), QStringLiteral("kept"));
        QVERIFY(rig.waitRecords(1));
        QTest::qWait(300);
        QCOMPARE(rig.lines.records().size(), 1);
        QCOMPARE(rig.lines.records()[0].data().value("message").toString(), QStringLiteral("kept"));
    }

    void roomPages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("scheme");
        QTest::addColumn<qint64>("roomId");
        QTest::newRow("plural") << "/361433" << true << qint64(361433);
        QTest::newRow("singular") << "/361434" << true << qint64(361433);
        // The quote ends no script string: the value reaches the page whole.
        QTest::newRow("quote in a value") << "/361435" << true << qint64(361435);
        // Fetched with the scheme of the web host ("wycc.web", plain http here).
        QTest::newRow("address without a scheme") << "/361433" << false << qint64(361433);
    }
    void roomPages()
    {
        QFETCH(QString, path);
        QFETCH(bool, scheme);
        QFETCH(qint64, roomId);
        WyccRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startChat(path, scheme));
        QCOMPARE(rig.chat.messagesOf(512, 1).first().body.value("roomId").integer, roomId);
        rig.chat.pushChat(1, QStringLiteral("n"), QStringLiteral("still running"));
        QVERIFY(rig.waitRecords(1));
    }

    void failedStarts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("chatEndpoint"); // null: the fake
        QTest::addColumn<QString>("loginService");
        QTest::newRow("no room numbers") << "/nothing" << QString() << QString();
        QTest::newRow("no chat endpoint") << "/361433" << "" << QString();
        QTest::newRow("chat endpoint not ws") << "/361433" << "http://127.0.0.1:1" << QString();
        QTest::newRow("no identifier service") << "/361433" << QString() << "";
        QTest::newRow("identifier service fails") << "/361433" << QString() << "http://127.0.0.1:1";
    }
    void failedStarts()
    {
        QFETCH(QString, path);
        QFETCH(QString, chatEndpoint);
        QFETCH(QString, loginService);
        WyccRig rig;
        QVERIFY(rig.setUp(chatEndpoint, loginService));
        rig.dm->startDanMu(rig.roomUrl(path));
        QVERIFY(rig.waitStatus(LYDanMuStatusText::connectFailed()));
        QTest::qWait(500);
        QCOMPARE(rig.lines.statusLines(), QStringList({LYDanMuStatusText::connectFailed()}));
        QCOMPARE(rig.chat.connections(), 0);
    }

    // A server that closes: the failure once, no new connection.
    void serverCloseFailsOnce()
    {
        WyccRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startChat());
        rig.chat.closeClients();
        QVERIFY(rig.waitStatus(LYDanMuStatusText::connectFailed()));
        QTest::qWait(1500);
        QCOMPARE(rig.lines.statusLines().count(LYDanMuStatusText::connectFailed()), 1);
        QCOMPARE(rig.chat.connections(), 1);
    }

    // A stop ends the session in the page; a new start keys afresh, in clear.
    void stopAndStartAgain()
    {
        WyccRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startChat());
        rig.dm->stopDanMu();
        QVERIFY(LYTest::waitFor([&] { return rig.chat.openClients() == 0; }));
        rig.chat.pushChat(1, QStringLiteral("n"), QStringLiteral("after the stop"));
        const QStringList afterStop{LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()};
        QCOMPARE(rig.lines.statusLines().mid(3), afterStop);
        QCOMPARE(rig.lastFigures().value("online").toString(), QStringLiteral("0"));

        QVERIFY(rig.startChat());
        QCOMPARE(rig.chat.connections(), 2);
        const auto keys = rig.chat.messagesOf(6144, 1);
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys[1].connection, 2);
        QCOMPARE(keys[1].raw.toHex(), QByteArray("0018010000000000c0"));
        QVERIFY(rig.chat.keyOf(2) != rig.chat.keyOf(1));
        QCOMPARE(rig.chat.messagesOf(6144, 32).last().plain.toHex(), QByteArray("0018200000000000c0"));
        rig.chat.pushChat(2, QStringLiteral("n"), QStringLiteral("second session"));
        QVERIFY(rig.waitRecords(1));
        QTest::qWait(300);
        QCOMPARE(rig.lines.records().size(), 1);
        QCOMPARE(rig.lines.records()[0].data().value("message").toString(), QStringLiteral("second session"));
        QCOMPARE(rig.lines.statusLines().mid(5), successLines());
    }

    // The old connection's close that reaches the host after a stop and a
    // new start belongs to the old session: the new one is not told it
    // failed, and runs.
    void anOldSessionsCloseIsNotTheNewOnes()
    {
        WyccRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startChat());
        // The restart comes while the page's posts of the old session, the
        // close among them, are still on their way to the host.
        bool restarted = false;
        QObject::connect(rig.dm.get(), &Rara::WyccDM::receiveMsg, rig.dm.get(), [&](const QString &, int kind) {
            if (kind != DanMuBarrage || restarted)
                return;
            restarted = true;
            rig.dm->stopDanMu();
            rig.dm->startDanMu(rig.roomUrl());
        });
        rig.chat.pushChat(1, QStringLiteral("n"), QStringLiteral("last words"));
        rig.chat.closeClients();
        QVERIFY(LYTest::waitFor([&] { return restarted; }));
        QVERIFY(LYTest::waitFor([&] { return rig.seen(40962, 3) == 2 && rig.chat.keyedClients() == 1; }));
        rig.chat.pushChat(2, QStringLiteral("n"), QStringLiteral("new session"));
        QVERIFY(rig.waitRecords(2));
        const QStringList expected =
            QStringList({LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()}) + successLines();
        // A close the page posted before the host's stop was read before it,
        // so its line goes out before the stop's lines; the new session is
        // never told it failed.
        QStringList got = rig.lines.statusLines().mid(3);
        if (!got.isEmpty() && got.first() == LYDanMuStatusText::connectFailed())
            got.removeFirst();
        QCOMPARE(got.join(QLatin1Char('|')), expected.join(QLatin1Char('|')));
    }

    // Start, stop and start at once: only the last start connects, once.
    void quickStartsConnectOnce()
    {
        WyccRig rig;
        QVERIFY(rig.setUp());
        rig.dm->startDanMu(rig.roomUrl());
        rig.dm->stopDanMu();
        rig.dm->startDanMu(rig.roomUrl(QStringLiteral("/361434")));
        QVERIFY(LYTest::waitFor([&] { return rig.seen(40962, 3) == 1; }));
        QTest::qWait(1500);
        QCOMPARE(rig.chat.connections(), 1);
        QCOMPARE(rig.seen(6144, 1), 1);
    }

    void heartbeatOncePerPeriod()
    {
        WyccRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startChat());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(LYTest::waitFor([&] { return rig.seen(6144, 5) >= 3; }, 30000));
        const qint64 elapsed = clock.elapsed();
        // Three beats after entering the room take at least two periods,
        // and no more beats came than periods passed.
        QVERIFY2(elapsed >= 2 * WyccRig::kHeartbeatMs - 200, qPrintable(QString::number(elapsed)));
        QTest::qWait(2 * WyccRig::kHeartbeatMs);
        const qint64 total = clock.elapsed();
        QVERIFY(rig.seen(6144, 5) <= total / WyccRig::kHeartbeatMs + 1);
        for (const auto &beat : rig.chat.messagesOf(6144, 5)) {
            QVERIFY(beat.enciphered);
            QCOMPARE(beat.plain.toHex(), QByteArray("0018050000000000c0"));
        }
    }

    void stopBeforeStart()
    {
        WyccRig rig;
        QVERIFY(rig.setUp());
        rig.dm->stopDanMu();
        QCOMPARE(rig.lines.statusLines(), QStringList({LYDanMuStatusText::prepareLeave()}));
        QVERIFY(!rig.dm->callJS());
    }

    void pageThatDoesNotLoad()
    {
        WyccRig rig;
        QVERIFY(rig.setUp());
        rig.dm->setLoadWait(1);
        rig.dm->startDanMu(rig.roomUrl());
        rig.dm->callJS()->load(QStringLiteral("qrc:/no/such/page.html"));
        QVERIFY(rig.waitStatus(LYDanMuStatusText::connectFailed()));
        QCOMPARE(rig.chat.connections(), 0);
    }

    void huomaoChat()
    {
        WyccRigOf<Rara::HuomaoDM> rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startChat());
        rig.chat.pushGift({QStringLiteral("甲"), 1002, 1});
        QVERIFY(rig.waitRecords(1));
        const QJsonObject d = rig.lines.records()[0].data();
        QCOMPARE(d.value("platform").toString(), QStringLiteral("huomao"));
        QCOMPARE(d.value("giftName").toString(), QStringLiteral("huomao-鲜花"));
    }
};

LY_WEB_TEST_MAIN(TestWyccDM)
#include "tst_WyccDM.moc"
