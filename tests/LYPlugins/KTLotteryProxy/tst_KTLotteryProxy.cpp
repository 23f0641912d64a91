/*
 * Runs the lottery proxy client against a fake HTTP proxy on the local machine and checks how it
 * reads each kind of reply, what it sends, and how it behaves when the proxy is silent, broken or
 * not configured. Each test starts with fresh app data and a fresh proxy, scripts the replies for
 * a path, builds a client with short pauses, and then compares the client's signals or return
 * values with the requests the proxy recorded. Ping, verify, check and result upload report
 * through signals, so those tests turn the event loop. An award is a blocking call that turns
 * events itself, so timers are used to act on it while it waits.
 */
#include "HostShareMemChannel.h"
#include "KTCenterTranslation.h"
#include "LYCallWatch.h"
#include "LotteryConfig.h"
#include "LotteryProxyClient.h"
#include "LYConfig.h"
#include "LYFakeHostBlock.h"
#include "LYFakeLotteryProxy.h"
#include "LYLogCapture.h"
#include "LYRefusedPort.h"
#include "LYSessionLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

using LYTest::LYHttpAnswer;
using Verdict = LotteryProxyClient::VerifyVerdict;
using CheckVerdict = LotteryProxyClient::CheckVerdict;

namespace {

// Compared character for character with the client's award message, the start of upload failure
// texts and a session log entry, so a change of wording in the client must be made here too.
const QString kProxyError = QStringLiteral("访问代理失败，请检查验票代理设置.");

// Shortens the waits so that retries cost milliseconds. The award time-out is left at the client's
// default; the silent award test sets it itself. requestTimeoutMs of 2000 lets a silent ping fail
// within the five seconds that QTRY_COMPARE waits by default.
LotteryProxyClient::Options fast()
{
    LotteryProxyClient::Options o;
    o.requestTimeoutMs = 2000;
    o.awardPauseMs = 20;
    o.resultPauseMs = 20;
    o.luckyWaitMs = 10;
    o.relayWaitMs = 10;
    return o;
}

// For replies with status 200. Rows that need another status call LYHttpAnswer::make directly, so
// the body and the status can disagree.
LYHttpAnswer json(const QByteArray &body)
{
    return LYHttpAnswer::make(200, body, "application/json");
}

// Builds the ticket as the client receives it, a JSON text. toJson() indents it, and verify()
// expects that exact text back in the verdict, line breaks included.
QString ticketText(const QString &orderNo, const QString &lotteryNo)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"order_no", orderNo}, {"lottery_no", lotteryNo}}).toJson());
}

// These values appear literally in the expected bodies, in the failure texts ending in ":ORD-7"
// and in the log checks, so change them together. The money is text here and must reach the proxy
// as text.
LotteryProxyClient::DrawnTicket drawnTicket()
{
    LotteryProxyClient::DrawnTicket t;
    t.orderNo = "ORD-7";
    t.lotteryNo = "LN-0042";
    t.lotteryMoney = "1000";
    t.qrCode = "QR1234567890ABCDE";
    t.seCode = "SEC-QR1234567890ABCDE-9";
    t.purchaserId = "buyer-5";
    return t;
}

// The outcome of one verify or check, waited for.
template <typename Verdict, typename Signal>
Verdict waitVerdict(LotteryProxyClient &client, Signal signal, const std::function<void()> &send)
{
    // Collects every report instead of keeping the latest, so that a missing report and a doubled
    // one can both be told from exactly one.
    QList<Verdict> got;
    // Connected before send() runs, so a report emitted from inside the call would be caught too.
    // The lambda refers to the local list, which is why the connection has to be cut before this
    // function returns: the client lives on and is often used for another request.
    auto c = QObject::connect(&client, signal, [&got](const Verdict &v) { got.append(v); });
    send();
    LYTest::waitFor([&] { return !got.isEmpty(); });
    QTest::qWait(20); // a second report would show here
    QObject::disconnect(c);
    // With no report, or with more than one, the caller gets a default-constructed verdict, and
    // the warning gives the count that explains the comparison failing afterwards.
    if (got.size() != 1) {
        qWarning("expected one report, got %d", int(got.size()));
        return Verdict();
    }
    return got.first();
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data exists, with init() and cleanup() around every row. The helpers above the slots section
// are plain private methods, so they are not run as tests even where they share a name with one,
// as verify and check do.
class TestKTLotteryProxy : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYTest::LYTempAppData> appData;
    // Records the requests it receives, and the tests read these back. Its counts start at zero
    // for each row because init() makes a new one.
    std::unique_ptr<LYTest::LYFakeLotteryProxy> proxy;

    // Overrides the address that init() had the proxy write. Call it before the request is made;
    // the tests here do so before they construct the client.
    void setProxySetting(const QString &value)
    {
        Rara::LYConfig(LotteryConfig::path()).setConfigStr(QStringLiteral("ENV"), QStringLiteral("proxy"), value);
    }

    // The verdict type has to be named in the call because it appears in no argument from which
    // the compiler could deduce it.
    Verdict verify(LotteryProxyClient &client, const QString &ticket)
    {
        return waitVerdict<Verdict>(client, &LotteryProxyClient::verifyFinished, [&] { client.checkLotteryNo(ticket); });
    }
    // Takes the scanned code first and the lottery number second, both as text. The two share a
    // type, so swapping them would compile.
    CheckVerdict check(LotteryProxyClient &client, const QString &scan, const QString &no)
    {
        return waitVerdict<CheckVerdict>(client, &LotteryProxyClient::checkFinished, [&] { client.checkQrCode(scan, no); });
    }

    // A picture with every byte value, so that any loss in the Base64 round
    // trip shows.
    QString writePicture(QByteArray *bytes)
    {
        bytes->clear();
        // 7 and 256 share no factor, so the first 256 steps produce each byte value once. Adding i
        // / 256 shifts every later block by one: i = 0 gives 0, while i = 256 gives 1793 & 0xff =
        // 1. The length matters as well: 1000 leaves a remainder of 1 when divided by 3, so the
        // Base64 text ends in padding, which the upload test checks.
        for (int i = 0; i < 1000; ++i)
            bytes->append(char((i * 7 + i / 256) & 0xff));
        const QString path = appData->file("DeveruvLottery/screenshot/ORD-7.jpg");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(*bytes);
        // The file object goes out of scope on return, which flushes and closes it, so the client
        // later reads the complete picture from this path.
        return path;
    }

    // A list as long as the attempts is replied in turn; a single answer for
    // several attempts is given to every request (a connection closed without
    // an answer may be retried by the network stack within one attempt).
    void script(const QString &path, const QList<LYHttpAnswer> &answers, int attempts)
    {
        // A single answer with one expected attempt is still queued. For example, the "prize" row
        // queues one reply, the "second attempt" row queues a 500 followed by a good reply, and
        // the "refused" row, with one answer and three attempts, sets a fixed reply.
        if (answers.size() == 1 && attempts > 1) {
            proxy->setFixed(path, answers.first());
            return;
        }
        for (const LYHttpAnswer &a : answers)
            proxy->queue(path, a);
    }

private slots:
    // The app data is created first and dropped last, so the proxy and the setting it writes exist
    // entirely within its lifetime. If listening fails, QVERIFY leaves init() and Qt Test does not
    // run the test body.
    void init()
    {
        appData = std::make_unique<LYTest::LYTempAppData>();
        proxy = std::make_unique<LYTest::LYFakeLotteryProxy>();
        QVERIFY(proxy->listen());
        proxy->writeSetting();
    }
    // Tears down in the reverse order of init(). Qt Test calls this after a failed test as well,
    // so no scripted reply or changed setting carries over to the next row.
    void cleanup()
    {
        proxy.reset();
        appData.reset();
    }

    void baseAddress_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("base");
        QTest::newRow("host and port") << "127.0.0.1:8080" << "http://127.0.0.1:8080";
        QTest::newRow("name") << "proxy.lan" << "http://proxy.lan";
        QTest::newRow("blanks around") << "  proxy.lan:81 " << "http://proxy.lan:81";
        QTest::newRow("trailing slash") << "proxy.lan:81/" << "http://proxy.lan:81";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("path") << "proxy.lan/other" << "";
        QTest::newRow("user part") << "me:pw@proxy.lan" << "";
        QTest::newRow("query") << "proxy.lan?x=1" << "";
        QTest::newRow("scheme given") << "http://proxy.lan" << "";
        QTest::newRow("bad port") << "proxy.lan:port" << "";
    }
    void baseAddress()
    {
        QFETCH(QString, setting);
        QFETCH(QString, base);
        setProxySetting(setting);
        QString error;
        QCOMPARE(LotteryProxyClient::baseAddress(&error), base);
        // The error text is filled exactly when the base is empty: "proxy.lan/other" gives no base
        // but an error, "proxy.lan" gives a base and no error.
        QCOMPARE(error.isEmpty(), !base.isEmpty());
    }

    // Without an address every request fails at once and clearly; nothing
    // goes out to a host-less address.
    void emptyAddressFailsEveryRequestWithoutSending()
    {
        setProxySetting(QString());
        LotteryProxyClient client(fast());
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardNothing);

        QSignalSpy pingFailed(&client, &LotteryProxyClient::proxyPingFailed);
        client.checkProxyPing();
        // The failure has to arrive through the event loop. A caller can therefore finish its own
        // work after checkProxyPing() returns before it has to handle the report.
        QCOMPARE(pingFailed.count(), 0); // never from inside the call
        QTRY_COMPARE(pingFailed.count(), 1);

        QCOMPARE(verify(client, ticketText("o", "n")).outcome, Verdict::Failed);
        QCOMPARE(check(client, "QR1234567890ABCDE", "n").outcome, CheckVerdict::Failed);

        // The award has no signal for this: the blocking call itself returns -1, and the reason is
        // read afterwards from lastAwardMessage().
        QCOMPARE(client.getResultFromServer(client.awardRequest(drawnTicket())), -1);
        QCOMPARE(client.lastAwardMessage(), kProxyError);

        QSignalSpy uploadFailed(&client, &LotteryProxyClient::resultUploadFailed);
        QSignalSpy finished(&client, &LotteryProxyClient::resultFinished);
        client.postLotteryResult(LotteryProxyClient::resultReport(drawnTicket(), 500, 1000, "/nowhere.jpg"));
        // Even an upload that could not be sent ends with resultFinished, so a draw waiting for it
        // can go on. The failure is emitted before the finish, which is why its count can be
        // compared below without waiting.
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(uploadFailed.count(), 1);

        QCOMPARE(proxy->requests().size(), 0);
        // The log has to name the setting that is at fault, section and key, so that it can be
        // found and corrected.
        QVERIFY(log.count(QStringLiteral("ENV/proxy")) > 0);
    }

    // The body must be "pong" in lower case, with a line end after it tolerated, and the status
    // must be good too: a 404 that carries "pong" still fails.
    void ping_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::addColumn<bool>("passes");
        QTest::newRow("pong") << LYHttpAnswer::make(200, "pong") << true;
        QTest::newRow("pong and line end") << LYHttpAnswer::make(200, "pong\r\n") << true;
        QTest::newRow("capitals") << LYHttpAnswer::make(200, "PONG") << false;
        QTest::newRow("short") << LYHttpAnswer::make(200, "pon") << false;
        QTest::newRow("empty") << LYHttpAnswer::make(200, "") << false;
        QTest::newRow("not found") << LYHttpAnswer::make(404, "pong") << false;
        QTest::newRow("silent") << LYHttpAnswer::stall() << false;
        QTest::newRow("closed") << LYHttpAnswer::close() << false;
    }
    void ping()
    {
        QFETCH(LYHttpAnswer, answer);
        QFETCH(bool, passes);
        proxy->setFixed("/ping.txt", answer);
        LotteryProxyClient client(fast());
        QSignalSpy passed(&client, &LotteryProxyClient::proxyPingPassed);
        QSignalSpy failed(&client, &LotteryProxyClient::proxyPingFailed);
        client.checkProxyPing();
        // Waits on the sum of both signals, so whichever one comes ends the wait, and the next
        // line then tells which it was. Waiting on the expected signal alone would turn a wrong
        // outcome into a time-out.
        QTRY_COMPARE(passed.count() + failed.count(), 1);
        QCOMPARE(passed.count(), passes ? 1 : 0);
        QVERIFY(proxy->count("/ping.txt") >= 1); // the network stack resends once over a closed connection
        QCOMPARE(proxy->requests("/ping.txt").first().method, QByteArray("GET"));
    }

    void pingAtARefusedPortFails()
    {
        LYTest::LYRefusedPort refused;
        // Points the client at a port where connections are refused, in place of the listening
        // proxy. This differs from the "closed" row of ping, where the connection is made and then
        // dropped.
        setProxySetting(QStringLiteral("127.0.0.1:%1").arg(refused.port()));
        LotteryProxyClient client(fast());
        QSignalSpy failed(&client, &LotteryProxyClient::proxyPingFailed);
        client.checkProxyPing();
        QTRY_COMPARE(failed.count(), 1);
    }

    // Readings of /verify: never "not drawn yet" without a readable status.
    void verify_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("prize");
        QTest::addColumn<QString>("message");
        // The table columns are plain int, so the enum values are converted here and the verdict's
        // outcome is converted in the test before comparing.
        const int failed = Verdict::Failed, fresh = Verdict::NotDrawn, drawn = Verdict::DrawnBefore;
        // A prize of -1 means that none was read, and goes with both "not drawn" and "failed". A
        // drawn ticket has a prize of 0 or more.
        QTest::newRow("not drawn") << json(R"({"status":"0","msg":""})") << fresh << -1 << "";
        // Any whole status other than 0 counts as drawn before. Here status "2" gives DrawnBefore,
        // the text "1500" becomes the number 1500, and the message is passed on as received.
        QTest::newRow("drawn with prize") << json(R"({"status":"2","result":"1500","msg":"已开奖"})") << drawn << 1500 << "已开奖";
        QTest::newRow("drawn, no prize") << json(R"({"status":"1","result":"0","msg":"m"})") << drawn << 0 << "m";
        // The old prize only fills a row and the relay: unreadable is 0, never -1.
        QTest::newRow("drawn, prize unreadable") << json(R"({"status":"1","result":"lots","msg":"m"})") << drawn << 0 << "m";
        QTest::newRow("drawn, prize empty") << json(R"({"status":"1","result":"","msg":"m"})") << drawn << 0 << "m";
        QTest::newRow("drawn, no prize given") << json(R"({"status":"1","msg":"m"})") << drawn << 0 << "m";
        QTest::newRow("drawn, prize null") << json(R"({"status":"1","result":null})") << drawn << 0 << "";
        QTest::newRow("status as number") << json(R"({"status":1,"result":250})") << drawn << 250 << "";
        QTest::newRow("zero as number") << json(R"({"status":0})") << fresh << -1 << "";
        QTest::newRow("no status") << json(R"({"msg":"m"})") << failed << -1 << "";
        QTest::newRow("status not a number") << json(R"({"status":"yes"})") << failed << -1 << "";
        QTest::newRow("status empty") << json(R"({"status":""})") << failed << -1 << "";
        QTest::newRow("status null") << json(R"({"status":null})") << failed << -1 << "";
        // false would turn into 0, and so into "not drawn", under a loose conversion. It has to be
        // refused as a status instead.
        QTest::newRow("status boolean") << json(R"({"status":false})") << failed << -1 << "";
        // Cutting 0.5 down to a whole number would give 0 and report the ticket as not drawn, so a
        // fraction counts as unreadable.
        QTest::newRow("status fraction") << json(R"({"status":0.5})") << failed << -1 << "";
        // The object inside would read as "not drawn" by itself, but the top level of the reply
        // has to be an object.
        QTest::newRow("array") << json(R"([{"status":"0"}])") << failed << -1 << "";
        // The second status alone would mean "not drawn". A reply that names a key twice is
        // ambiguous and is refused as a whole.
        QTest::newRow("key named twice") << json(R"({"status":[1],"status":"0","msg":""})") << failed << -1 << "";
        QTest::newRow("not json") << json("<html>ok</html>") << failed << -1 << "";
        QTest::newRow("empty body") << json("") << failed << -1 << "";
        // The body would be a valid "not drawn" reply, so this row shows that the HTTP status is
        // judged before the content.
        QTest::newRow("server error") << LYHttpAnswer::make(500, R"({"status":"0"})") << failed << -1 << "";
        QTest::newRow("silent") << LYHttpAnswer::stall() << failed << -1 << "";
        QTest::newRow("closed") << LYHttpAnswer::close() << failed << -1 << "";
    }
    void verify()
    {
        QFETCH(LYHttpAnswer, answer);
        QFETCH(int, outcome);
        QFETCH(int, prize);
        QFETCH(QString, message);
        proxy->setFixed("/verify", answer);
        LotteryProxyClient client(fast());
        const QString ticket = ticketText("ORD-1", "LN-9");
        const Verdict v = verify(client, ticket);
        QCOMPARE(int(v.outcome), outcome);
        QCOMPARE(v.prize, prize);
        QCOMPARE(v.message, message);
        // The verdict carries the ticket text and both numbers for failed rows too. They come from
        // what was sent and not from the reply, so the receiver can tell which ticket a failure
        // belongs to.
        QCOMPARE(v.ticket, ticket);
        QCOMPARE(v.orderNo, QStringLiteral("ORD-1"));
        QCOMPARE(v.lotteryNo, QStringLiteral("LN-9"));
        QVERIFY(proxy->count("/verify") >= 1);
        QCOMPARE(proxy->requests("/verify").first().queryItems().queryItemValue("no"), QStringLiteral("LN-9"));
    }

    // Readings of /check: only a readable "exists" of 0 accepts the code.
    void check_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        // A readable "exists" of 1 means that the code is already recorded, which is an answer and
        // not an error, so it has an outcome of its own and keeps the proxy's message.
        const int failed = CheckVerdict::Failed, accepted = CheckVerdict::Accepted, known = CheckVerdict::Known;
        QTest::newRow("new code") << json(R"({"exists":"0","msg":""})") << accepted << "";
        QTest::newRow("known code") << json(R"({"exists":"1","msg":"该彩票已录入"})") << known << "该彩票已录入";
        QTest::newRow("known as number") << json(R"({"exists":1,"msg":"k"})") << known << "k";
        QTest::newRow("new as number") << json(R"({"exists":0})") << accepted << "";
        // The reply's "m" is dropped: a failed check has an empty message, even if the reply
        // carried one.
        QTest::newRow("no exists") << json(R"({"msg":"m"})") << failed << "";
        QTest::newRow("exists empty") << json(R"({"exists":""})") << failed << "";
        QTest::newRow("not json") << json("exists=0") << failed << "";
        QTest::newRow("silent") << LYHttpAnswer::stall() << failed << "";
        QTest::newRow("closed") << LYHttpAnswer::close() << failed << "";
    }
    void check()
    {
        QFETCH(LYHttpAnswer, answer);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        proxy->setFixed("/check", answer);
        LotteryProxyClient client(fast());
        const CheckVerdict v = check(client, "QR1234567890ABCDE", "LN-9");
        QCOMPARE(int(v.outcome), outcome);
        QCOMPARE(v.message, message);
        // The scanned code and the number come back with the verdict whatever the outcome, as the
        // ticket does for verify.
        QCOMPARE(v.scanned, QStringLiteral("QR1234567890ABCDE"));
        QCOMPARE(v.lotteryNo, QStringLiteral("LN-9"));
    }

    // What the scanner typed reaches the proxy unchanged as one query value.
    void queryValues_data()
    {
        QTest::addColumn<QString>("scan");
        // Left unescaped, "&no=evil" would become a second "no" value and everything from "#" on
        // would be cut off as a fragment.
        QTest::newRow("ampersand and hash") << "QR&no=evil#frag12345";
        // Covers three ways to lose text: a plus read as a blank, "%20" decoded once too often,
        // and "%zz", which is no valid escape at all.
        QTest::newRow("plus, percent, blank") << "a+b%20c d%zz-123456";
        QTest::newRow("equals and slash") << "k=v/../x?y=1&z=22";
        QTest::newRow("non-ascii") << "票号一二三四五六七八九十甲乙丙";
    }
    void queryValues()
    {
        QFETCH(QString, scan);
        LotteryProxyClient client(fast());
        // Nothing is scripted here: the fake proxy's own default replies accept an unknown code
        // and, further down, report the ticket as not drawn.
        QCOMPARE(check(client, scan, scan + "-no").outcome, CheckVerdict::Accepted);
        const QUrlQuery q = proxy->requests("/check").first().queryItems();
        // Exactly two items shows that no character of the scan split the query. Comparing the
        // values alone would miss an additional parameter.
        QCOMPARE(q.queryItems(QUrl::FullyDecoded).size(), 2);
        QCOMPARE(q.queryItemValue("qr_code", QUrl::FullyDecoded), scan);
        QCOMPARE(q.queryItemValue("no", QUrl::FullyDecoded), scan + "-no");
        QCOMPARE(verify(client, ticketText("o", scan)).outcome, Verdict::NotDrawn);
        const QUrlQuery v = proxy->requests("/verify").first().queryItems();
        QCOMPARE(v.queryItems(QUrl::FullyDecoded).size(), 1);
        QCOMPARE(v.queryItemValue("no", QUrl::FullyDecoded), scan);
    }

    void awardRequestBody()
    {
        LotteryProxyClient client(fast());
        client.setOpener("clerk-3", "clerk name");
        proxy->setPrize("LN-0042", "700");
        // The proxy is given the prize as text and the call returns it as a number. lastPrize()
        // must agree with the return value.
        QCOMPARE(client.getResultFromServer(client.awardRequest(drawnTicket())), 700);
        QCOMPARE(client.lastPrize(), 700);
        QCOMPARE(proxy->count("/award"), 1);
        const LYTest::LYHttpRequest r = proxy->requests("/award").first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/octet-stream"));
        // The body is JSON with "act" and "data" at the top level, although the request is
        // labelled as a plain byte stream.
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        QCOMPARE(body.value("act").toString(), QStringLiteral("lotteryResult"));
        const QJsonObject expected{{"opener_id", "clerk-3"},        {"opener_name", "clerk name"},
                                   {"order_no", "ORD-7"},           {"lottery_no", "LN-0042"},
                                   {"lottery_money", "1000"},       {"lottery_qrcode", "QR1234567890ABCDE"},
                                   {"lottery_secode", "SEC-QR1234567890ABCDE-9"}, {"channel_purchaser_id", "buyer-5"}};
        // Compares whole objects, so a missing field, an additional one or a number in place of
        // text fails, while the order of the fields does not matter.
        QCOMPARE(body.value("data").toObject(), expected);
    }

    // Readings of /award, each attempt's reply; the last of three decides.
    void award_data()
    {
        // A prize counts when the code is a readable 0 and the prize is a readable number of at
        // least 0. Anything else uses up an attempt, and after the third the result is -1 with the
        // message of the last reply, or an empty one if it had none.
        QTest::addColumn<QList<LYHttpAnswer>>("answers");
        QTest::addColumn<int>("prize");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("message");
        // Every attempt answered alike: one entry, given to every request.
        auto three = [](const LYHttpAnswer &a) { return QList<LYHttpAnswer>{a}; };
        QTest::newRow("prize") << QList<LYHttpAnswer>{json(R"({"code":"0","data":{"prize":"500"}})")} << 500 << 1 << "";
        // 0 is a valid answer, "drawn without a prize", and ends the attempts at once. It must not
        // be confused with the failure value -1.
        QTest::newRow("no prize") << QList<LYHttpAnswer>{json(R"({"code":"0","data":{"prize":"0"}})")} << 0 << 1 << "";
        QTest::newRow("numbers") << QList<LYHttpAnswer>{json(R"({"code":0,"data":{"prize":500}})")} << 500 << 1 << "";
        // The first attempt gets status 500 and is retried, the second is read as 9. The message
        // ends up empty because the award succeeded.
        QTest::newRow("second attempt") << QList<LYHttpAnswer>{LYHttpAnswer::make(500, "busy"), json(R"({"code":"0","data":{"prize":"9"}})")}
                                        << 9 << 2 << "";
        QTest::newRow("refused") << three(json(R"({"code":"3","msg":"票号有误"})")) << -1 << 3 << "票号有误";
        QTest::newRow("no data") << three(json(R"({"code":"0"})")) << -1 << 3 << "";
        QTest::newRow("prize unreadable") << three(json(R"({"code":"0","data":{"prize":"x"},"msg":"m"})")) << -1 << 3 << "m";
        // A negative prize must not get through as it stands, since callers know -1 as the one
        // failure value.
        QTest::newRow("prize below -1") << three(json(R"({"code":"0","data":{"prize":"-5"}})")) << -1 << 3 << "";
        // Here the reply itself contains the failure value, so it is treated as a failed attempt
        // and retried like any other.
        QTest::newRow("prize -1") << three(json(R"({"code":"0","data":{"prize":-1}})")) << -1 << 3 << "";
        // A prize is present, but without a code the reply does not count as a success. Its
        // message is still passed on.
        QTest::newRow("no code") << three(json(R"({"data":{"prize":"5"},"msg":"x"})")) << -1 << 3 << "x";
        QTest::newRow("code empty") << three(json(R"({"code":"","data":{"prize":"5"}})")) << -1 << 3 << "";
        QTest::newRow("not json") << three(json("prize=5")) << -1 << 3 << "";
        QTest::newRow("closed") << three(LYHttpAnswer::close()) << -1 << 3 << "";
    }
    void award()
    {
        QFETCH(QList<LYHttpAnswer>, answers);
        QFETCH(int, prize);
        QFETCH(int, attempts);
        QFETCH(QString, message);
        script("/award", answers, attempts);
        LotteryProxyClient client(fast());
        QCOMPARE(client.getResultFromServer(client.awardRequest(drawnTicket())), prize);
        QCOMPARE(client.lastPrize(), prize);
        QCOMPARE(client.lastAwardMessage(), message);
        QCOMPARE(proxy->count("/award"), attempts);
    }

    // A silent proxy: every attempt ends at its time-out (the blocking
    // client's own, or the client's per-attempt option), the pauses between
    // the three attempts are kept, the window's events keep turning
    // meanwhile, and a second award asked for during the wait is refused at
    // once.
    void silentAwardIsBoundedAndKeepsEventsTurning_data()
    {
        QTest::addColumn<int>("settingsTotalMs"); // services.ini
        QTest::addColumn<int>("attemptMs");       // the client's option; 0: not set
        QTest::addColumn<int>("pauseMs");
        // Both rows allow 600 ms per attempt, one through the settings file and one through the
        // client's option. The lower bound in the test relies on that shared 600.
        QTest::newRow("blocking client's time-outs") << 600 << 0 << 20;
        // services.ini's time-out outlasts the watch's limit: attempts that
        // ran to it rather than to the option show.
        QTest::newRow("per-attempt time-out") << LYTest::LYCallWatch::kOutlastsMs << 600 << 400;
    }
    void silentAwardIsBoundedAndKeepsEventsTurning()
    {
        QFETCH(int, settingsTotalMs);
        QFETCH(int, attemptMs);
        QFETCH(int, pauseMs);
        if (settingsTotalMs > 0)
            appData->writeServices({}, {{"http.connectTimeoutMs", 2000}, {"http.totalTimeoutMs", settingsTotalMs}});
        proxy->setFixed("/award", LYHttpAnswer::stall());
        LotteryProxyClient::Options o = fast();
        o.awardTimeoutMs = attemptMs;
        o.awardPauseMs = pauseMs;
        LotteryProxyClient client(o);
        int ticks = 0;
        QTimer tick;
        // Counts timer events handled while the award call blocks. In about two seconds a 20 ms
        // timer fires far more often than the ten times asked for below, so the check leaves room
        // for a slow machine.
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        int nested = 0;
        // Fires 100 ms in, during the first silent attempt, from the events that the outer award
        // call is turning. nested starts at 0, so a timer that did not run cannot pass for the
        // expected -1.
        QTimer::singleShot(100, [&] { nested = client.getResultFromServer(client.awardRequest(drawnTicket())); });
        QElapsedTimer clock;
        clock.start();
        int result = 0;
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn(
                     [&] { result = client.getResultFromServer(client.awardRequest(drawnTicket())); }),
                 "an attempt outlived its time-out");
        const qint64 took = clock.elapsed();
        QCOMPARE(result, -1);
        // Every attempt's time-out and pause kept (a lower bound only, which a
        // loaded machine cannot break).
        QVERIFY2(took >= 3 * 600 + 2 * pauseMs - 100, qPrintable(QString::number(took)));
        QCOMPARE(nested, -1);
        // Three requests belong to the outer award, so the refused second call sent nothing.
        QCOMPARE(proxy->count("/award"), 3);
        QVERIFY(ticks > 10);
    }

    // The system's own pauses: three attempts, two pauses of four seconds.
    void awardRetriesWithRealPauses()
    {
        proxy->queue("/award", json(R"({"code":"1"})"));
        proxy->queue("/award", json(R"({"code":"1"})"));
        proxy->queue("/award", json(R"({"code":"0","data":{"prize":"200"}})"));
        // Built without options, unlike the other clients here, so the default pauses apply and
        // the test takes about eight seconds.
        LotteryProxyClient client;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(client.getResultFromServer(client.awardRequest(drawnTicket())), 200);
        // Two pauses of 4000 ms make 8000, less 100 ms for timer tolerance. No pause follows the
        // third attempt, since it succeeds.
        QVERIFY(clock.elapsed() >= 7900);
        QCOMPARE(proxy->count("/award"), 3);
    }

    // The window may go away while an award waits, in a pause or in an
    // attempt the proxy never answers: the worker is stopped at once and
    // joined, and the waiting call returns without touching the client.
    void clientDeletedDuringAward_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::addColumn<int>("pauseMs");
        // The pause, and an attempt's time-out, outlast the watch's limit.
        QTest::newRow("in the pause") << json(R"({"code":"1"})") << LYTest::LYCallWatch::kOutlastsMs;
        QTest::newRow("in a silent attempt") << LYHttpAnswer::stall() << 20;
    }
    void clientDeletedDuringAward()
    {
        QFETCH(LYHttpAnswer, answer);
        QFETCH(int, pauseMs);
        appData->writeServices({}, {{"http.totalTimeoutMs", LYTest::LYCallWatch::kOutlastsMs}});
        proxy->setFixed("/award", answer);
        LotteryProxyClient::Options o = fast();
        o.awardPauseMs = pauseMs;
        // Allocated by hand because the timer below deletes it in the middle of the call. Once the
        // award returns the raw pointer is dangling, so the checks after it use the QPointer and
        // the local result.
        auto *client = new LotteryProxyClient(o);
        QPointer<LotteryProxyClient> watch(client);
        // Runs inside the event loop that the award call is turning, so the object is destroyed
        // while its own method is still on the stack.
        QTimer::singleShot(300, [client] { delete client; });
        int result = 0;
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn(
                     [&] { result = client->getResultFromServer(client->awardRequest(drawnTicket())); }),
                 "the award waited out its pause or attempt");
        QCOMPARE(result, -1);
        QVERIFY(watch.isNull());
        // One request shows that neither the pause nor the interrupted attempt was followed by
        // another one after the deletion.
        QCOMPARE(proxy->count("/award"), 1);
    }

    // The program quits while an award waits (every event loop is told to
    // end): the attempt under way is stopped rather than waited out.
    void quitDuringAwardEndsTheAttempt()
    {
        // An attempt's time-out outlasts the watch's limit.
        appData->writeServices({}, {{"http.totalTimeoutMs", LYTest::LYCallWatch::kOutlastsMs}});
        proxy->setFixed("/award", LYHttpAnswer::stall());
        LotteryProxyClient client(fast());
        int prize = 0;
        bool returned = false;
        // A zero timer starts the award from within the running event loop, so the quit has to end
        // two levels: the award's own waiting and the loop around it.
        QTimer::singleShot(0, [&] {
            prize = client.getResultFromServer(client.awardRequest(drawnTicket()));
            returned = true;
        });
        QTimer::singleShot(300, [] { QCoreApplication::exit(0); });
        // As the program runs.
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([] { QCoreApplication::exec(); }),
                 "the quit waited out the attempt");
        // The flag proves that the award call came back before exec() did. The prize alone would
        // not show whether the call had ended.
        QVERIFY(returned);
        QCOMPARE(prize, -1);
        QCOMPARE(proxy->count("/award"), 1);
    }

    // The whole upload: "showLuckyInfo" first, the picture as Base64, the
    // relay without it.
    void resultUploadRoundTrip()
    {
        // A name of its own keeps this shared memory block apart from that of a running host or of
        // another test process.
        const std::wstring name = LYTest::LYFakeHostBlock::uniqueName("proxy");
        LYTest::LYFakeHostBlock block(name);
        HostShareMemChannel::Options hostOptions;
        hostOptions.name = name;
        // Declared before the client, and therefore destroyed after it, because the client is
        // handed a plain pointer to it.
        HostShareMemChannel channel(hostOptions);
        LotteryProxyClient client(fast());
        client.setHostChannel(&channel);
        client.setOpener("clerk-3", "clerk name");
        QByteArray picture;
        const QString path = writePicture(&picture);
        QSignalSpy failed(&client, &LotteryProxyClient::resultUploadFailed);
        QSignalSpy finished(&client, &LotteryProxyClient::resultFinished);

        client.postLotteryResult(LotteryProxyClient::resultReport(drawnTicket(), 1500, 1000, path));
        // Read straight after the call with no event loop in between: the host message has to be
        // written before postLotteryResult() returns, while the upload is still to come.
        const QJsonObject lucky = QJsonDocument::fromJson(block.content()).object();
        QCOMPARE(lucky.value("method").toString(), QStringLiteral("showLuckyInfo"));
        QCOMPARE(lucky.value("data").toObject().value("lucky_money").toString(), QStringLiteral("1500"));
        QCOMPARE(proxy->count("/result"), 0); // after the pause

        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(proxy->count("/result"), 1);
        QCOMPARE(proxy->pictures(), QList<QByteArray>{picture});
        const QJsonObject data = proxy->lastBody("/result").value("data").toObject();
        QCOMPARE(data.value("lottery_image").toString(), QString::fromLatin1(picture.toBase64()));
        QVERIFY(data.value("lottery_image").toString().endsWith('=')); // padded

        QJsonObject expected{{"opener_id", "clerk-3"},         {"opener_name", "clerk name"},
                             {"order_no", "ORD-7"},            {"lottery_no", "LN-0042"},
                             {"lottery_qrcode", "QR1234567890ABCDE"}, {"lottery_secode", "SEC-QR1234567890ABCDE-9"},
                             {"channel_purchaser_id", "buyer-5"}, {"lottery_money", "1000"},
                             {"lottery_result", "1500"}};
        // The signal's first argument is the relay as JSON text, followed by the order number and
        // the lottery number as separate values.
        const QJsonObject relay = QJsonDocument::fromJson(finished.first().at(0).toString().toUtf8()).object();
        QCOMPARE(relay.value("act").toString(), QStringLiteral("lotteryResult"));
        QCOMPARE(relay.value("data").toObject(), expected);
        QCOMPARE(finished.first().at(1).toString(), QStringLiteral("ORD-7"));
        QCOMPARE(finished.first().at(2).toString(), QStringLiteral("LN-0042"));
        // The same object is compared twice, first with the relay and then, with the picture
        // added, with the uploaded data. This shows that the two differ by the picture alone.
        expected.insert("lottery_image", QString::fromLatin1(picture.toBase64()));
        QCOMPARE(data, expected);
    }

    void resultWithoutPictureStillUploads()
    {
        LotteryProxyClient client(fast());
        QSignalSpy finished(&client, &LotteryProxyClient::resultFinished);
        client.postLotteryResult(LotteryProxyClient::resultReport(drawnTicket(), 0, 1000, appData->path() + "/missing.jpg"));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(proxy->count("/result"), 1);
        const QJsonObject data = proxy->lastBody("/result").value("data").toObject();
        // Needed besides the comparison below, because reading an absent key also gives an empty
        // string. The field has to be sent even when there is no picture.
        QVERIFY(data.contains("lottery_image"));
        QCOMPARE(data.value("lottery_image").toString(), QString());
    }

    // Readings of /result: a failure is retried, then shown with the order
    // number; the draw goes on either way.
    void resultFailures_data()
    {
        QTest::addColumn<QList<LYHttpAnswer>>("answers");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("failure");
        auto three = [](const LYHttpAnswer &a) { return QList<LYHttpAnswer>{a}; };
        QTest::newRow("accepted") << QList<LYHttpAnswer>{json(R"({"code":"0"})")} << 1 << "";
        QTest::newRow("accepted as number") << QList<LYHttpAnswer>{json(R"({"code":0})")} << 1 << "";
        QTest::newRow("second attempt") << QList<LYHttpAnswer>{LYHttpAnswer::make(500, "busy"), json(R"({"code":"0"})")} << 2 << "";
        // The failure text is the proxy's message, a colon and the order number: "上传失败" and ORD-7
        // give "上传失败:ORD-7".
        QTest::newRow("refused") << three(json(R"({"code":"5","msg":"上传失败"})")) << 3 << "上传失败:ORD-7";
        QTest::newRow("empty body") << three(json("")) << 3 << kProxyError + ":ORD-7";
        QTest::newRow("not json") << three(json("ok")) << 3 << kProxyError + ":ORD-7";
        // The reply is a readable object, so its own message is shown although the code is
        // missing. The rows with an unreadable body fall back to the general proxy error.
        QTest::newRow("no code") << three(json(R"({"msg":"m"})")) << 3 << "m:ORD-7";
        QTest::newRow("silent") << three(LYHttpAnswer::stall()) << 3 << kProxyError + ":ORD-7";
        // The body says accepted, but the status 500 decides, so the upload is retried and
        // reported as failed.
        QTest::newRow("server error") << three(LYHttpAnswer::make(500, R"({"code":"0"})")) << 3 << kProxyError + ":ORD-7";
    }
    void resultFailures()
    {
        QFETCH(QList<LYHttpAnswer>, answers);
        QFETCH(int, attempts);
        QFETCH(QString, failure);
        script("/result", answers, attempts);
        LotteryProxyClient::Options o = fast();
        // Three silent attempts then take about 3 * 500 + 2 * 20 = 1540 ms. With the 2000 ms of
        // fast() they would take over six seconds and outlast the default wait of QTRY_VERIFY.
        o.requestTimeoutMs = 500;
        LotteryProxyClient client(o);
        // Both signals write into one list, which keeps their order relative to each other. Two
        // separate spies would show the counts but not that the failure comes first.
        QStringList events;
        connect(&client, &LotteryProxyClient::resultUploadFailed, [&](const QString &orderNo, const QString &text) {
            events << "failed " + orderNo + " " + text;
        });
        connect(&client, &LotteryProxyClient::resultFinished, [&](const QString &, const QString &orderNo, const QString &) {
            events << "finished " + orderNo;
        });
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardNothing);
        client.postLotteryResult(LotteryProxyClient::resultReport(drawnTicket(), 100, 1000, "/nowhere.jpg"));
        QTRY_VERIFY(events.contains("finished ORD-7"));
        // Leaves time for a second finish or a late failure to show up before the lists are
        // compared.
        QTest::qWait(50);
        QStringList expected;
        if (!failure.isEmpty())
            expected << "failed ORD-7 " + failure;
        expected << "finished ORD-7";
        QCOMPARE(events, expected);
        QCOMPARE(proxy->count("/result"), attempts);
        // Three failed attempts give one log entry and one signal, because the failure is reported
        // when the attempts are used up and not for each of them.
        if (!failure.isEmpty())
            QVERIFY(log.count("result upload failed") == 1 && log.text().contains("order ORD-7"));
    }

    // The session log names each request and its outcome; nothing secret
    // that a reply carries reaches it.
    void sessionLogLines()
    {
        auto log = LYTest::captureSessionLog(LYTest::LYLogCapture::ForwardNothing);
        proxy->queue("/verify", json(R"({"status":"0","token":"TOKEN-X","data":{"pwd":"PWD-X"}})"));
        proxy->queue("/award", json(R"({"code":"0","data":{"prize":"5","password":"PASS-X"}})"));
        // A reply that cannot be read cannot be masked either.
        proxy->queue("/check", json(R"({"exists":"0","token":["TOKEN-Y"],"token":"TOKEN-Z"})"));
        LotteryProxyClient client(fast());
        client.setOpener("clerk-3", "clerk name");
        QSignalSpy passed(&client, &LotteryProxyClient::proxyPingPassed);
        client.checkProxyPing();
        QTRY_COMPARE(passed.count(), 1);
        // The verdicts of this call and the next are ignored on purpose; the requests are made for
        // the lines they leave in the log.
        verify(client, ticketText("ORD-7", "LN-1"));
        check(client, "QR1234567890ABCDE", "LN-1");
        client.getResultFromServer(client.awardRequest(drawnTicket()));
        QSignalSpy finished(&client, &LotteryProxyClient::resultFinished);
        client.postLotteryResult(LotteryProxyClient::resultReport(drawnTicket(), 5, 1000, "/nowhere.jpg"));
        QTRY_COMPARE(finished.count(), 1);

        const QString text = log->text();
        for (const char *line : {"[GET http://proxy/ping.txt]errCode:", "[GET http://proxy/verify ]errCode:",
                                 "[GET http://proxy/check?qr_code=QR1234567890ABCDE ]errCode:",
                                 "award attempts left:", "[POST http://proxy/award ]",
                                 "[POST http://proxy/result ]errCode:"})
            QVERIFY2(text.contains(QLatin1String(line)), line);
        // A reply body that carries no secret is still logged, so the masking must not be done by
        // dropping all bodies.
        QVERIFY(text.contains("pong"));
        for (const char *secret : {"TOKEN-X", "PWD-X", "PASS-X", "TOKEN-Y", "TOKEN-Z"})
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);
    }

    void failedPingIsLoggedWithTheBoxText()
    {
        proxy->setPingBody("nope");
        auto log = LYTest::captureSessionLog(LYTest::LYLogCapture::ForwardNothing);
        LotteryProxyClient client(fast());
        QSignalSpy failed(&client, &LotteryProxyClient::proxyPingFailed);
        client.checkProxyPing();
        QTRY_COMPARE(failed.count(), 1);
        // The log has to hold both the text shown to the user and, below, the body that was really
        // received, so that a wrong reply can be told from no reply.
        QVERIFY(log->count(kProxyError) >= 1);
        QVERIFY(log->text().contains("nope"));
    }

    void drawnBeforeRelay()
    {
        LotteryProxyClient client(fast());
        client.setOpener("clerk-3", "clerk name");
        proxy->markDrawn("LN-5", "1500", "已开奖");
        const Verdict v = verify(client, ticketText("ORD-2", "LN-5"));
        QCOMPARE(v.outcome, Verdict::DrawnBefore);
        // Built like the upload failure texts, the proxy's message, a colon and the order number:
        // "已开奖:ORD-2".
        QCOMPARE(v.boxText(), QStringLiteral("已开奖:ORD-2"));
        const QJsonObject relay = QJsonDocument::fromJson(client.drawnBeforeRelay(v).toUtf8()).object();
        QCOMPARE(relay.value("act").toString(), QStringLiteral("lotteryResult"));
        // Shorter than the relay after an upload: it holds the opener, the two numbers and the
        // earlier prize, and none of the codes or the money. The prize goes back to text, 1500 to
        // "1500".
        const QJsonObject expected{{"opener_id", "clerk-3"}, {"opener_name", "clerk name"}, {"order_no", "ORD-2"},
                                   {"lottery_no", "LN-5"},   {"lottery_result", "1500"}};
        QCOMPARE(relay.value("data").toObject(), expected);

        // The code is marked on the proxy itself instead of scripting a reply, so this also covers
        // the fake's own handling of known codes.
        proxy->markKnownCode("QR-KNOWN-000000001", "该彩票已录入");
        const CheckVerdict known = check(client, "QR-KNOWN-000000001", "LN-5");
        QCOMPARE(known.outcome, CheckVerdict::Known);
        QCOMPARE(known.message, QStringLiteral("该彩票已录入"));
    }
};

// The class is declared in a source file, so the generated meta-object code has to be included
// below it; without that, the Q_OBJECT class would not link.
LY_TEST_MAIN(TestKTLotteryProxy)
#include "tst_KTLotteryProxy.moc"
