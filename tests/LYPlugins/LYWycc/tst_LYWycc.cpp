#include "LYDanMuRecord.h"
#include "LYFakeWyccServer.h"
#include "LYFakeWyccWeb.h"
#include "LYHostOrder.h"
#include "LYLoginPresser.h"
#include "LYModalDialogs.h"
#include "LYPlatformValues.h"
#include "LYResolveJson.h"
#include "LYServiceConfig.h"
#include "LYPluginTest.h"
#include "LYStandInHost.h"
#include "LYTempAppData.h"
#include "LYTranslation.h"
#include "LYWebTestMain.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using LYTest::LYFakeWyccServer;
using LYTest::LYFakeWyccWeb;
using LYTest::LYHostCall;
using LYTest::LYHttpAnswer;
using LYTest::LYStandInHost;
namespace Status = LYDanMuStatusText;

namespace {

// Given to the plug-in as its heartbeat period in init, and used again in chatReachesTheHost to
// bound how many heartbeats may have come.
constexpr int kHeartbeatMs = 1000;
const QString kGiftPath = LYFakeWyccWeb::giftListPath();

// Text that is no JSON object, or has no data object, gives an empty object, so a field looked up
// in it reads as an empty string instead of failing.
QJsonObject dataOf(const LYHostCall &call)
{
    return QJsonDocument::fromJson(call.text.toUtf8()).object().value("data").toObject();
}

// The status lines of one complete start, in order. There are three, which is why a later check
// skips three lines to reach those of the stop.
QStringList started()
{
    return {Status::loggedIn(), Status::prepareServer(), Status::connected()};
}

// One line for a call on the host, for comparing orders.
QString described(const LYHostCall &call)
{
    // Room figures come through a callback of their own and are described from their text alone; a
    // record also needs its kind.
    if (call.callback == QLatin1String("recvRoomInfo"))
        return LYTest::describedFigures(call.text);
    return LYTest::describedRecord(call.text, call.kind);
}

} // namespace

class TestLYWycc : public LYTest::LYPluginTest
{
    Q_OBJECT

    std::unique_ptr<LYFakeWyccWeb> web;
    std::unique_ptr<LYFakeWyccServer> chat;

    // Built at each call, because every test has a new web server.
    QString roomUrl() const { return web->url(QStringLiteral("/12345")); }

private slots:
    // Runs once before the tests. If the plug-in does not load, Qt Test runs none of them.
    void initTestCase() { QVERIFY2(host.load(QStringLiteral(LY_WYCC_PLUGIN)), qPrintable(host.errorString())); }

    void init()
    {
        // Both fakes must be listening before the interface starts, since it is given their
        // addresses below.
        web.reset(new LYFakeWyccWeb);
        chat.reset(new LYFakeWyccServer);
        QVERIFY(web->listen());
        QVERIFY(chat->listen());
        web->server().setAnswer(QStringLiteral("/12345"),
                                LYHttpAnswer::make(200, LYFakeWyccWeb::roomPage("12345", "3", "678", "12345"), "text/html"));
        // Every service address leads to a fake: the chat to the chat server, the other three to
        // the one web server.
        QVERIFY(startInterface({{QStringLiteral("wycc.chat"), chat->url()},
                                {QStringLiteral("wycc.login"), web->origin()},
                                {QStringLiteral("wycc.web"), web->origin()},
                                {QStringLiteral("giftlist.api"), web->origin()}},
                               {{QStringLiteral("wycc.heartbeatMs"), kHeartbeatMs}}));
    }

    void cleanup()
    {
        // Qt Test calls cleanup after a failed test too. An observer left behind by one would
        // still refer to that test's local variables, so it goes first; the interface is then
        // stopped while the servers it talks to still exist.
        host.setObserver(nullptr);
        stopInterface();
        chat.reset();
        web.reset();
    }

    void platformValues()
    {
        const QString difference = LYTest::platformValuesDifference(
            iface, QStringLiteral("wycc"), QStringLiteral("网易CC"), QStringLiteral("icon_wycc.png"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        for (const char *key : {"wycc.chat", "wycc.login", "wycc.web"})
            QVERIFY(Rara::LYServiceConfig::isKnownAddress(QLatin1String(key)));
    }

    // Figures and channel calls before anything else make nothing and call nothing.
    void figuresAndChannelDoNothing()
    {
        iface->getRoomInfo(roomUrl());
        QString setting;
        iface->openLiveChannelSetting(QStringLiteral("{\"cookie\":\"c\"}"), setting);
        // That nothing happens cannot be waited for, so this leaves time for a late call or
        // request to show itself.
        QTest::qWait(300);
        QVERIFY(host.calls().isEmpty());
        QVERIFY(setting.isEmpty());
        QCOMPARE(web->server().requestCount(), 0);
    }

    void stopFirst()
    {
        iface->stopDanMu();
        // With no chat running, the stop reports only that it is leaving, without the second line
        // that follows when a chat was up.
        QCOMPARE(host.statusLines(), QStringList{Status::prepareLeave()});
    }

    // The chat through the real plug-in: what the fake sees on the wire, and
    // what the host gets, with the room of the start; then a restart keys afresh.
    void chatReachesTheHost()
    {
        iface->startDanMu(roomUrl());
        QTRY_VERIFY_WITH_TIMEOUT(chat->messagesOf(40962, 3).size() == 1 && chat->keyedClients() == 1, 60000);
        QCOMPARE(host.statusLines(), started());
        QCOMPARE(chat->messages().first().raw.toHex(), QByteArray("0018010000000000c0"));
        const auto room = chat->messagesOf(512, 1).first().body;
        // The keys are compared as a list, so their order on the wire counts as well as their
        // names.
        QCOMPARE(room.keys(), QStringList({"roomId", "cid", "gametype"}));
        QCOMPARE(int(room.value("roomId").format), 0xcd);
        QCOMPARE(int(room.value("cid").format), 0xcd);
        QCOMPARE(int(room.value("gametype").format), 0x03);

        // The first two pushes go out compressed and the rest plain, so one connection has to cope
        // with both.
        chat->setCompressed(true);
        chat->pushViewers(777);
        chat->pushEntries({{QStringLiteral("路人"), 0, 0, 0}, {QStringLiteral("贵族"), 10, 2, 0}});
        chat->setCompressed(false);
        chat->pushChat(42, QStringLiteral("观众"), QStringLiteral("你好"));
        chat->pushGift({QStringLiteral("土豪"), 1001, 2});
        chat->pushGiftBatch({{QStringLiteral("a"), 1001, 1}, {QStringLiteral("b"), 1002, 2}, {QStringLiteral("c"), 1003, 3}});
        // Two entries, one chat, one gift and a batch of three make 7 records. The viewers' number
        // is not among them: it arrives as room figures and is checked further down.
        QTRY_COMPARE_WITH_TIMEOUT(host.records().size(), 7, 60000);
        const QList<LYHostCall> got = host.records();
        QCOMPARE(got[0].kind, int(DanMuText));
        QCOMPARE(got[0].text, QStringLiteral("路人 进入本房"));
        QCOMPARE(got[1].kind, int(DanMuJoin));
        // The entry pushed with zeros came as a plain text line; the one pushed with 10 and 2
        // comes as a join whose noble is 12.
        QCOMPARE(dataOf(got[1]).value("noble").toString(), QStringLiteral("12"));
        QCOMPARE(QJsonDocument::fromJson(got[1].text.toUtf8()).object().value("event").toString(),
                 QStringLiteral("JoinBarrage"));
        QCOMPARE(got[2].kind, int(DanMuBarrage));
        QCOMPARE(dataOf(got[2]).value("message").toString(), QStringLiteral("你好"));
        QCOMPARE(got[3].kind, int(DanMuGift));
        // The push holds the gift's number 1001 but not this name, so the plug-in has to find the
        // name itself.
        QCOMPARE(dataOf(got[3]).value("giftName").toString(), QStringLiteral("火箭"));
        QStringList batch;
        for (int i = 4; i < 7; ++i) {
            QCOMPARE(got[i].kind, int(DanMuGift));
            batch << dataOf(got[i]).value("name").toString();
        }
        QCOMPARE(batch, QStringList({"a", "b", "c"}));
        for (const LYHostCall &c : got) {
            QVERIFY(c.onHostThread);
            QCOMPARE(c.room, roomUrl());
            // A text record is a bare line and no JSON, so dataOf finds no platform in it.
            QCOMPARE(dataOf(c).value("platform").toString(), c.kind == DanMuText ? QString() : QStringLiteral("wycc"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!host.calls(QStringLiteral("recvRoomInfo")).isEmpty()
                                     && field(host.calls(QStringLiteral("recvRoomInfo")).last().text, "online") == "777",
                                 30000);
        for (const LYHostCall &c : host.calls(QStringLiteral("recvRoomInfo")))
            QCOMPARE(c.room, roomUrl());

        // One heartbeat per period.
        const int before = chat->messagesOf(6144, 5).size();
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(chat->messagesOf(6144, 5).size() >= before + 2, 30000);
        // The division drops the fraction, and the one added allows for a heartbeat already nearly
        // due when the clock started. After 1500 ms, 1500 / 1000 + 1 allows 2 heartbeats; a third
        // by then would fail.
        QVERIFY(chat->messagesOf(6144, 5).size() - before <= clock.elapsed() / kHeartbeatMs + 1);

        iface->stopDanMu();
        QTRY_COMPARE_WITH_TIMEOUT(chat->openClients(), 0, 30000);
        QCOMPARE(host.statusLines().mid(3), (QStringList{Status::prepareLeave(), Status::left()}));

        iface->startDanMu(roomUrl());
        // The fake keeps the messages of the first connection, so the count goes to 2, while the
        // keyed clients are back at 1 because the first has gone.
        QTRY_VERIFY_WITH_TIMEOUT(chat->messagesOf(40962, 3).size() == 2 && chat->keyedClients() == 1, 60000);
        const auto keys = chat->messagesOf(6144, 1);
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys[1].raw.toHex(), QByteArray("0018010000000000c0"));
        // The second key request is byte for byte the same as the first, yet the key in use has to
        // differ.
        QVERIFY(chat->keyOf(2) != chat->keyOf(1));
        chat->pushChat(43, QStringLiteral("观众"), QStringLiteral("again"));
        QTRY_COMPARE_WITH_TIMEOUT(host.records().size(), 8, 60000);
        QCOMPARE(dataOf(host.records().last()).value("message").toString(), QStringLiteral("again"));
    }

    // The host may stop the chat or delete the interface from any callback,
    // its room figures' among them, also while a gift waits for the first
    // gift list (which stalls): nothing hangs, and what came before the
    // figures reaches the host first, in order, then the stop's lines.
    void hostEndsTheChatFromRoomFigures_data() { LYTest::addHostEndsTheChatRows(); }
    void hostEndsTheChatFromRoomFigures()
    {
        QFETCH(bool, deletes);
        QFETCH(bool, held);
        if (held)
            web->server().setAnswer(kGiftPath, LYHttpAnswer::stall());
        // A number to recognise the start's last figures by. They must be in before the observer
        // is set, or it would end the chat on them, ahead of the pushes below.
        chat->setFollowers(88);
        iface->startDanMu(roomUrl());
        QTRY_VERIFY_WITH_TIMEOUT(chat->messagesOf(40962, 3).size() == 1 && chat->keyedClients() == 1, 60000);
        // The follow answer's figures are the start's last.
        QTRY_VERIFY_WITH_TIMEOUT(!host.calls(QStringLiteral("recvRoomInfo")).isEmpty()
                                     && field(host.calls(QStringLiteral("recvRoomInfo")).last().text, "attention") == "88",
                                 30000);
        QStringList expected;
        if (held) {
            // The first fetch is on its way: the gift will wait for it.
            QTRY_VERIFY_WITH_TIMEOUT(!web->giftListRequests().isEmpty(), 30000);
            expected << QStringLiteral("gift 甲");
        }
        // In the order of the pushes below: the chat line must not overtake a gift that is still
        // waiting, nor the figures overtake either.
        expected << QStringLiteral("chat before the figures") << QStringLiteral("figures 4321");
        // A deleted interface says nothing more, so the stop's two lines are expected only when
        // the host stops the chat.
        if (!deletes)
            expected << QStringLiteral("status ") + Status::prepareLeave() << QStringLiteral("status ") + Status::left();

        // Leaves the calls of the start out of the comparison.
        const int before = host.count();
        bool ended = false;
        host.setObserver([&](const LYHostCall &call) {
            if (call.callback != QLatin1String("recvRoomInfo") || ended)
                return;
            // Set before the chat is ended, so that further figures arriving during the stop or
            // the deletion do not end it a second time.
            ended = true;
            if (deletes) {
                host.deleteInterface();
                // The host has deleted the object, so the pointer must not be used again.
                iface = nullptr;
            } else {
                iface->stopDanMu();
            }
        });
        if (held)
            chat->pushGift({QStringLiteral("甲"), 1001, 2});
        chat->pushChat(7, QStringLiteral("乙"), QStringLiteral("before the figures"));
        chat->pushViewers(4321);
        QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
        host.setObserver(nullptr);
        QStringList got;
        for (const LYHostCall &call : host.calls().mid(before))
            got << described(call);
        QCOMPARE(got, expected);
        // The page's connection ends with the chat.
        QTRY_COMPARE_WITH_TIMEOUT(chat->openClients(), 0, 30000);
    }

    // A start with a kept cookie: one refusal, with the user's room as read.
    void startLiveRefuses()
    {
        iface->startLive(LYFakeWyccWeb::cookieText(), QStringLiteral("{\"roomName\":\"t\"}"));
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), 1, 30000);
        // Time for a second refusal to turn up; the wait above ends at the first.
        QTest::qWait(300);
        QCOMPARE(host.calls(QStringLiteral("recvLiveData")).size(), 1);
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(0).text;
        QCOMPARE(field(record, "rtmp"), QString());
        QCOMPARE(field(record, "code"), QString());
        // The room belongs to the user whose cookie was given, not to the page the other tests
        // start from.
        QCOMPARE(field(record, "roomUrl"), web->url(QStringLiteral("/361433")));
        QCOMPARE(field(record, "uname"), QString::fromUtf8(LYFakeWyccWeb::kNick));
        QCOMPARE(field(record, "errorMsg"), LYTranslation::instance()->getTranlation(QStringLiteral("LYNotAllowLive")));
    }

    // Headless login of a user who is no web anchor: one refusal record, and
    // the dialog closes by itself.
    void loginOfNoAnchor()
    {
        web->setAnchor(false);
        // Made before the call that opens the login dialog, so that it is already there to press
        // the button when the dialog shows.
        LYTest::LYLoginPresser presser(QStringLiteral("log-in"), 60000);
        iface->getRtmpCodeOpenLogin();
        QVERIFY(!presser.timedOut());
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), 1, 30000);
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(0).text;
        // Unlike the refusal of a start with a kept cookie, this one names no room, as the user
        // has none to stream from.
        QCOMPARE(field(record, "roomUrl"), QString());
        QCOMPARE(field(record, "errorMsg"), LYTranslation::instance()->getTranlation(QStringLiteral("LYNotAllowLive")));
    }
};

LY_WEB_TEST_MAIN(TestLYWycc)
#include "tst_LYWycc.moc"
