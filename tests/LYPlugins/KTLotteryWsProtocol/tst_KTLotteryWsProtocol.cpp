/*
 * Checks the JSON frames exchanged with the lottery service, the scrambling of relayed frames, and
 * the messages handed to the host. A relayed frame travels as the scrambled "msg" of a
 * "liveRepeater" frame, and innerFrameOf() restores it before its act or fields are read. Most
 * tests work on text alone. The last one joins two ILiveEvent connections through a fake service,
 * where each step waits for the frames of the one before.
 */
#include "HostMessages.h"
#include "ILiveEvent.h"
#include "LYFastWorker.h"
#include "LotteryServices.h"
#include "LotteryWsProtocol.h"
#include "LYFakeLotteryService.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"
#include "RepeaterScramble.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace P = LotteryWsProtocol;
using LYTest::waitFor;

namespace {

// Text that isn't a JSON object gives an empty object, so a malformed frame shows up as a failed
// comparison in the caller.
QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// An order without an act, holding two tickets and only string values, even for money and counts.
// Its opener_id "7" is also the id the draw centre reports in the service test, so changing one
// means changing the other.
const char *kOrder = R"({"order_list":[{"order_no":"A1","lottery_no":"L1"},{"order_no":"A2","lottery_no":"L2"}],
    "type":"3","lottery_money":"200","lottery_count":"2","purchaser_nick_name":"小王",
    "purchaser_avatar":"http://a/p.png","channel_purchaser_id":"99","from":"wx","opener_id":"7"})";

} // namespace

class TestKTLotteryWsProtocol : public QObject
{
    Q_OBJECT
private slots:
    // The exact text pins the four-space indent, the key order and the final newline. The online
    // frame is compared as a parsed object, where member order doesn't count. In applyInteract the
    // room number "123" must not appear as anchor_room, which holds the fixed text "xxx".
    void framesAreIndentedWithSortedKeys()
    {
        QCOMPARE(P::reportFree(QStringLiteral("7")),
                 QStringLiteral("{\n    \"act\": \"reportFree\",\n    \"data\": {\n        \"id\": \"7\"\n    }\n}\n"));
        const QJsonObject online = parse(P::liveReportOnline({"1", "7", "sdk7", "昵称", "img", "tok"}));
        QCOMPARE(online.value("act").toString(), QStringLiteral("LiveReportOnline"));
        QCOMPARE(online.value("data").toObject(),
                 (QJsonObject{{"role", "1"}, {"id", "7"}, {"SDKId", "sdk7"}, {"nickname", QStringLiteral("昵称")}, {"image", "img"}, {"token", "tok"}}));
        QCOMPARE(parse(P::applyInteract("s", "n", "c", "123", "a", "an", "ai")).value("data").toObject().value("anchor_room").toString(),
                 QStringLiteral("xxx"));
    }

    // Only a JSON object with a string act yields one; a number, an array or broken JSON reads as
    // empty. The bare "pong" isn't JSON either, so isPong() has to recognise it, and every row
    // checks that no other text passes for it.
    void actReading_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("act");
        QTest::newRow("frame") << P::getStaffList("1") << "getStaffList";
        QTest::newRow("pong") << "pong" << "";
        QTest::newRow("not json") << "{act" << "";
        QTest::newRow("no act") << R"({"data":{}})" << "";
        QTest::newRow("number act") << R"({"act":5})" << "";
        QTest::newRow("array") << R"(["act"])" << "";
    }
    void actReading()
    {
        QFETCH(QString, frame);
        QFETCH(QString, act);
        QCOMPARE(P::actOf(frame), act);
        QCOMPARE(P::isPong(frame), frame == QLatin1String("pong"));
    }

    // A log line may give the act and the frame's length, but not the token, which is the last
    // value of the report.
    void loggableFrameShowsNoField()
    {
        const QString frame = P::liveReportOnline({"0", "1", "u", "n", "i", "SECRET"});
        const QString line = P::loggable(frame);
        QVERIFY(line.contains(QLatin1String("LiveReportOnline")));
        QVERIFY(line.contains(QString::number(frame.size())));
        QVERIFY(!line.contains(QLatin1String("SECRET")));
    }

    // The rows cover text that a careless conversion would damage: a "%1" that looks like a
    // QString placeholder, a character stored as a surrogate pair, and 5000 repeated letters. The
    // last row passes its length of 8 explicitly, because fromUtf8() would otherwise stop at the
    // embedded NUL after "a".
    void scrambleRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << "abc";
        QTest::newRow("chinese") << QStringLiteral("中奖%1元，恭喜！");
        QTest::newRow("frame") << P::innerJoinRoomSuccess("sdk", "7");
        QTest::newRow("emoji") << QStringLiteral("\U0001F600 x");
        QTest::newRow("long") << QString(5000, QLatin1Char('q'));
        // A NUL is text too; the control bytes equal the key's, so XOR makes NULs of them.
        QTest::newRow("nul and control bytes") << QString::fromUtf8("a\0b\x13\x05\x1e\x0b\x16", 8);
    }
    void scrambleRoundTrips()
    {
        QFETCH(QString, text);
        const QString scrambled = scrambleRepeaterMsg(text);
        QCOMPARE(unscrambleRepeaterMsg(scrambled), text);
        QCOMPARE(scrambled.isEmpty(), text.isEmpty());
        // 7-bit, without NUL, so it survives text and JSON conversions.
        for (const QChar c : scrambled)
            QVERIFY(c.unicode() > 0 && c.unicode() < 0x80);
        // The round trip alone would also succeed with plain base64, so this makes sure the key
        // really alters the text.
        QVERIFY(text.isEmpty() || scrambled != QString::fromLatin1(text.toUtf8().toBase64()));
        // XOR with the same key undoes itself, which is why one function can serve both
        // directions.
        QCOMPARE(xorRepeaterKey(xorRepeaterKey(scrambled)), scrambled);
    }

    // The inner frame must come back character for character, including its indentation and final
    // newline, even after a peer has reformatted the outer JSON. Fields such as recv_id stay
    // readable on the outer frame without unscrambling.
    void repeaterCarriesTheInnerFrame()
    {
        const QString inner = P::innerLotteryResult({{"opener_id", "7"}, {"order_no", "A1"}, {"lottery_result", "500"}});
        const QString outer = P::liveRepeater("1", "7", "7", inner);
        // Survives the trip through a JSON text as a peer rewrites it.
        const QString rewritten = QString::fromUtf8(QJsonDocument::fromJson(outer.toUtf8()).toJson(QJsonDocument::Compact));
        QCOMPARE(P::innerFrameOf(rewritten), inner);
        QCOMPARE(P::actOf(P::innerFrameOf(rewritten)), QStringLiteral("lotteryResult"));
        QCOMPARE(P::field(outer, "recv_id"), QStringLiteral("7"));

        // A "msg" not scrambled with the key yields no act.
        const QString foreign = P::frame("liveRepeater", R"({"msg":"eyJhY3QiOiJ4In0="})");
        QCOMPARE(P::actOf(P::innerFrameOf(foreign)), QString());
    }

    // tickets() gives each order_list entry as its own JSON text, and ticketOrderFrame() builds a
    // frame around one of them while copying the order's other fields. The index counts from 1:
    // list position 1 holds "A2" and is sent as index "2" of maxIndex "2", both written as
    // strings.
    void ticketCopyKeepsOneTicket()
    {
        const QStringList tickets = P::tickets(QString::fromUtf8(kOrder));
        QCOMPARE(tickets.size(), 2);
        const QString copy = P::ticketOrderFrame(QString::fromUtf8(kOrder), tickets.at(1), 2, tickets.size());
        const QJsonObject data = parse(copy).value("data").toObject();
        QCOMPARE(P::actOf(copy), QStringLiteral("lotteryOrders"));
        QCOMPARE(data.value("order_list").toArray().size(), 1);
        QCOMPARE(data.value("order_list").toArray().at(0).toObject().value("order_no").toString(), QStringLiteral("A2"));
        QCOMPARE(data.value("index").toString(), QStringLiteral("2"));
        QCOMPARE(data.value("maxIndex").toString(), QStringLiteral("2"));
        QCOMPARE(data.value("purchaser_nick_name").toString(), QStringLiteral("小王"));
        QCOMPARE(data.value("opener_id").toString(), QStringLiteral("7"));
    }

    // Each entry is returned as JSON text, to be read with LYResolveJson; an empty data array
    // gives an empty list.
    void staffListAnswer()
    {
        QVERIFY(P::staffEntries(R"({"act":"getStaffList","data":[]})").isEmpty());
        const QStringList staff = P::staffEntries(R"({"act":"getStaffList","data":[{"id":"5","nickname":"n","status":"0"}]})");
        QCOMPARE(staff.size(), 1);
        QCOMPARE(LYResolveJson::instance()->getString(staff.at(0), "status"), QStringLiteral("0"));
    }

    // Whole objects are compared, so an extra field fails as surely as a missing one. The order's
    // lottery_money becomes amount, lottery_count becomes count and the purchaser_ fields become
    // name and avatar, while the ticket list and ids are left out.
    void hostMessages()
    {
        const QJsonObject order = parse(HostMessages::lotteryOrder(QString::fromUtf8(kOrder)));
        QCOMPARE(order.value("event").toString(), QStringLiteral("lotteryOrder"));
        QCOMPARE(order.value("data").toObject(),
                 (QJsonObject{{"type", "3"}, {"amount", "200"}, {"count", "2"}, {"name", QStringLiteral("小王")},
                              {"avatar", "http://a/p.png"}, {"from", "wx"}}));

        // With no matching order, the prize still comes from the result, and the other fields are
        // present as empty strings instead of being dropped.
        const QJsonObject award = parse(HostMessages::lotteryAward(R"({"order_no":"ZZ","lottery_result":"500"})", QString()));
        QCOMPARE(award.value("event").toString(), QStringLiteral("lotteryAward"));
        QCOMPARE(award.value("data").toObject(),
                 (QJsonObject{{"type", ""}, {"prize", "500"}, {"name", ""}, {"avatar", ""}, {"from", ""}}));

        // This message is addressed by app and method instead of event, and the number 1500 is
        // sent as the string "1500".
        const QJsonObject lucky = parse(HostMessages::showLuckyInfo(1500));
        QCOMPARE(lucky.value("app").toString(), QStringLiteral("OpenLottery"));
        QCOMPARE(lucky.value("method").toString(), QStringLiteral("showLuckyInfo"));
        QCOMPARE(lucky.value("data").toObject().value("lucky_money").toString(), QStringLiteral("1500"));
        const QJsonObject purchaser = parse(HostMessages::showPurchaserInfo("n", "1", "3"));
        QCOMPARE(purchaser.value("data").toObject(), (QJsonObject{{"name", "n"}, {"opened", "1"}, {"count", "3"}}));
    }

    // The console and a draw centre meet through the service: staff list,
    // invitation, relayed messages both ways, orders, the end of a connection.
    void consoleAndCentreThroughTheService()
    {
        LYTest::LYTempAppData appData;
        LYTest::LYFakeLotteryService service;
        QVERIFY(service.listen());
        appData.writeServices({{LotteryServices::consoleKey(), service.base()}, {LotteryServices::centreKey(), service.base()}});

        ILiveEvent console(LYTest::fastWorker(LotteryProgram::Console));
        // Held by pointer so that the test can destroy it before the end and see how the service
        // reports the lost connection.
        auto centre = std::make_unique<ILiveEvent>(LYTest::fastWorker(LotteryProgram::Centre));
        QStringList toConsole, toCentre;
        // The handlers are attached before either side connects, so no early frame is missed.
        // Using this as context runs them in the test object's thread.
        connect(&console, &ILiveEvent::recvBackSignals, this, [&](const QString &f) { toConsole.append(f); });
        connect(centre.get(), &ILiveEvent::recvBackSignals, this, [&](const QString &f) { toCentre.append(f); });

        // These frames are sent before any connection exists, so they must be kept and delivered
        // once it opens; the wait below fails if one is lost.
        console.sendMsg(P::liveReportOnline({"0", "100", "anchor", "A", "", "ctok"}));
        centre->sendMsg(P::liveReportOnline({"1", "7", "clerk7", "C", "", "stok"}));
        centre->sendMsg(P::reportFree("7"));
        console.connectWebSocket(LotteryServices::lotteryEndpoint(LotteryProgram::Console, "lottery", "ctok").toString());
        centre->connectWebSocket(LotteryServices::lotteryEndpoint(LotteryProgram::Centre, "", "stok").toString());
        // Both online reports and the centre's reportFree must have arrived before the staff list
        // is requested, otherwise the answer could lack the centre.
        QVERIFY(waitFor([&] { return service.framesOf("reportFree").size() == 1 && service.framesOf("LiveReportOnline").size() == 2; }, 30000));
        QCOMPARE(service.tokens().size(), 2);
        QVERIFY(service.tokens().contains("ctok") && service.tokens().contains("stok"));

        console.sendMsg(P::getStaffList("100"));
        QVERIFY(waitFor([&] { return !toConsole.isEmpty(); }, 30000));
        // takeFirst() empties the list again, so the next wait can't be satisfied by an old frame.
        // Only the centre, with role "1", is listed; the console reported role "0".
        const QStringList staff = P::staffEntries(toConsole.takeFirst());
        QCOMPARE(staff.size(), 1);
        QCOMPARE(LYResolveJson::instance()->getString(staff.at(0), "id"), QStringLiteral("7"));

        // The first argument "7" is the centre's id, and the invitation arrives there with the
        // room number in roomid.
        console.sendMsg(P::applyInteract("7", "C", "chan", "123456", "100", "A", ""));
        QVERIFY(waitFor([&] { return !toCentre.isEmpty(); }, 30000));
        QCOMPARE(P::field(toCentre.takeFirst(), "roomid"), QStringLiteral("123456"));

        // The centre names the id of its invitation; the service routes to the console.
        centre->sendMsg(P::liveRepeater("1", "7", "7", P::innerJoinRoomSuccess("clerk7", "7")));
        QVERIFY(waitFor([&] { return !toConsole.isEmpty(); }, 30000));
        const QString inner = P::innerFrameOf(toConsole.takeFirst());
        QCOMPARE(P::actOf(inner), QStringLiteral("joinRoomSuccess"));
        QCOMPARE(P::field(inner, "PLNId"), QStringLiteral("7"));

        const QString tickets = P::tickets(QString::fromUtf8(kOrder)).at(0);
        // The other direction: the console relays the first of two tickets, and the centre has to
        // unwrap the frame before it can read index "1".
        console.sendMsg(P::liveRepeater("0", "100", "7", P::ticketOrderFrame(QString::fromUtf8(kOrder), tickets, 1, 2)));
        QVERIFY(waitFor([&] { return !toCentre.isEmpty(); }, 30000));
        QCOMPARE(P::field(P::innerFrameOf(toCentre.takeFirst()), "index"), QStringLiteral("1"));

        // Pushed orders reach both sides without a relay, so the wait needs a frame in each list
        // before either is taken.
        service.pushOrders(QString::fromUtf8(kOrder));
        QVERIFY(waitFor([&] { return !toConsole.isEmpty() && !toCentre.isEmpty(); }, 30000));
        QCOMPARE(P::field(toCentre.takeFirst(), "opener_id"), QStringLiteral("7"));
        QCOMPARE(P::actOf(toConsole.takeFirst()), QStringLiteral("lotteryOrders"));

        // The answer is the bare text "pong", which has no act and is therefore checked with
        // isPong().
        console.sendMsg(P::ping());
        QVERIFY(waitFor([&] { return !toConsole.isEmpty(); }, 30000));
        QVERIFY(P::isPong(toConsole.takeFirst()));

        // Destroying the centre closes its connection, and the service tells the console with a
        // wsDisconnect frame. It names the SDKId "clerk7" from the centre's online report.
        centre.reset();
        QVERIFY(waitFor([&] { return !toConsole.isEmpty(); }, 30000));
        QCOMPARE(P::actOf(toConsole.first()), QStringLiteral("wsDisconnect"));
        QCOMPARE(P::field(toConsole.first(), "SDKId"), QStringLiteral("clerk7"));
    }
};

LY_TEST_MAIN_CORE(TestKTLotteryWsProtocol)

#include "tst_KTLotteryWsProtocol.moc"
