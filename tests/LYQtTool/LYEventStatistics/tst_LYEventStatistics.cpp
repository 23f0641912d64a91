/*
 * Runs LYEventStatistics against fake HTTP and websocket servers and checks what arrives there and
 * what is logged. An HTTP test builds a Fixture, which writes the settings and starts the server,
 * then creates the reporter, gives it an address with connectHttp and compares the posted JSON
 * with the data handed in. checkStamp recomputes the digest from the posted fields and bounds the
 * time by readings taken around the send, so no test needs a fixed clock. The websocket tests use
 * LYFakeWsServer instead and judge by handshakes, open clients and log lines. Settings and log
 * capture have to be in place before the reporter is constructed, because its constructor already
 * looks up the address and may log.
 */
#include "LYCallWatch.h"
#include "LYEventStatistics.h"
#include "LYFakeHttpServer.h"
#include "LYFakeWsServer.h"
#include "LYLogCapture.h"
#include "LYSystem.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "SessionLogFile.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpServer>

using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

const QString kKey = QStringLiteral("t3st-sign-key"); // 13 characters, as the endpoint's

// The slash makes signKey an entry of the [Statistics] section. The QSettings object is local, so
// its destructor writes the file before this function returns and a reporter reading the ini
// afterwards finds the key.
void setSignKey(const LYTest::LYTempAppData &appData, const QString &key)
{
    QSettings s(appData.file(QStringLiteral("Deveruv/services.ini")), QSettings::IniFormat);
    s.setValue(QStringLiteral("Statistics/signKey"), key);
}

// Counts from 08:00 local time on 1 January 1970, the origin of the seconds in the reporter's
// signature. In a UTC+8 zone that moment is the Unix epoch, so the result equals Unix time; in UTC
// it is 28800 less.
qint64 secondsSinceEight()
{
    return QDateTime(QDate(1970, 1, 1), QTime(8, 0, 0), Qt::LocalTime).secsTo(QDateTime::currentDateTime());
}

// Joins signature, timestamp and key without separators and returns the MD5 as lowercase hex.
// Signature "ab12", timestamp "1000" and key "k" hash the text "ab121000k". The comparison in
// checkStamp is case-sensitive, so uppercase hex from the reporter would fail.
QString expectedDigest(const QJsonObject &body, const QString &key)
{
    const QByteArray text = body.value("signature").toString().toLatin1()
                            + body.value("created_timestamp").toString().toLatin1() + key.toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

// The stamp fields agree with each other, with the clock around the send
// and with the signing rule.
void checkStamp(const QJsonObject &body, qint64 msBefore, qint64 msAfter, const QString &key)
{
    bool ok = false;
    // The timestamp has to be a JSON string. For a JSON number toString() gives an empty string,
    // the conversion fails and ok is false.
    const qint64 ms = body.value("created_timestamp").toString().toLongLong(&ok);
    QVERIFY(ok);
    // Both bounds are inclusive because the whole send can fall within one millisecond.
    QVERIFY(ms >= msBefore && ms <= msAfter);
    // Day and time string are derived from the posted milliseconds, not from a new clock reading,
    // so a test running across midnight still compares the right day.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    QCOMPARE(body.value("created_day").toString(), local.date().toString("yyyy-MM-dd"));
    // Local wall-clock time with a "Z", not UTC.
    QCOMPARE(body.value("created_timestring").toString(), local.toString("yyyy-MM-ddThh:mm:ss.zzz") + "Z");
    QCOMPARE(body.value("encrypt").toString(), expectedDigest(body, key));
}

// Settings folder, HTTP server and start result for one test. Members are destroyed in reverse
// order, so the server goes before the settings folder. The tests verify ready before they use the
// server.
struct Fixture
{
    LYTest::LYTempAppData appData;
    LYFakeHttpServer server;
    bool ready = false;

    // An empty key leaves signKey unwritten, which is how the test for a missing key gets its
    // starting state. Every request without an answer of its own gets status 200 with a small JSON
    // object.
    explicit Fixture(const QString &key = kKey)
    {
        appData.writeServices({});
        if (!key.isEmpty())
            setSignKey(appData, key);
        server.setDefaultAnswer(LYHttpAnswer::make(200, "{\"ok\":1}", "application/json"));
        ready = server.listen();
    }

    // The n-th posted body (1-based), once it has arrived.
    QJsonObject body(int n)
    {
        // qWaitFor keeps the event loop running, so the request can be sent and received while
        // this waits. After 10 seconds an empty object is returned instead of indexing past the
        // list, and the caller's comparisons then fail. n = 2 reads requests().at(1).
        if (!QTest::qWaitFor([&] { return server.requestCount() >= n; }, 10000))
            return QJsonObject();
        return QJsonDocument::fromJson(server.requests().at(n - 1).body).object();
    }
};

// Mixes the JSON types the reporter has to accept: account_id is a number inside "anchor", while
// channel_id and member_id are strings at the top level that are posted as the numbers 42 and 9.
const QString kUserInfo = QStringLiteral(
    "{\"anchor\": {\"account_id\": 7}, \"account\": {\"account_name\": \"anna\"}, \"channel_id\": \"42\","
    " \"channel_name\": \"room\", \"member_id\": \"9\", \"member_name\": \"m\"}");

} // namespace

// Qt Test calls each _data slot first and then runs the slot of the same name once per row. Each
// test creates its own reporter and server, so records, keys and request counts do not carry over.
class TestLYEventStatistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void postsTheRecordSignedInItsForm();
    void storesUserInfo_data();
    void storesUserInfo();
    void namesTheProduct_data();
    void namesTheProduct();
    void webRouteFillsTheCallersObject();
    void sendsNothingWithoutKeyAndSaysSoOnce();
    void takesPublicAddressFromIpEcho();
    void withoutIpEchoAddressAsksNobody();
    void logsNoIdentityOrSignature();
    void logsWhatTheWebsocketPeerSends();
    void endsTheWorkerWhateverItsState_data();
    void endsTheWorkerWhateverItsState();
};

void TestLYEventStatistics::initTestCase()
{
    // The session log copies its lines to the debug output once its file opens.
    QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).absolutePath());
}

void TestLYEventStatistics::postsTheRecordSignedInItsForm()
{
    Fixture f;
    QVERIFY(f.ready);
    const QString mac = Rara::LYSystem().getLocalmachineMac();
    // The readings enclose the constructor, not the send, because the signature's seconds are
    // taken when the reporter is created and stay the same for its later events.
    const qint64 secsBefore = secondsSinceEight();
    LYEventStatistics stats;
    const qint64 secsAfter = secondsSinceEight();
    stats.connectHttp(f.server.urlText("/stats"));
    stats.updateEnv("staging", "1.2.3", "KT");
    stats.updateUserInfo(kUserInfo);

    // The timestamp is taken inside the send call, before it returns, although the request itself
    // arrives later while body() waits.
    const qint64 msBefore = QDateTime::currentMSecsSinceEpoch();
    stats.sendEventStatistics("login", "{\"n\": 1, \"s\": \"x\"}", "first");
    const qint64 msAfter = QDateTime::currentMSecsSinceEpoch();

    const QJsonObject body = f.body(1);
    const LYHttpRequest r = f.server.lastRequest();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QStringLiteral("/stats"));
    QVERIFY(!r.hasHeader("Cookie"));
    // The JSON writer's form: four-blank indent, keys in order, final line feed.
    QCOMPARE(r.body, QJsonDocument(body).toJson(QJsonDocument::Indented));

    // Both lists are sorted before comparing, so the order of the names does not matter, while a
    // missing field and an extra one both fail.
    QStringList keys = body.keys();
    QStringList want = {"signature", "env", "log_type", "trace_id", "from_ip", "desc", "client_mac", "platform",
                        "device", "user_id", "user_name", "channel_id", "channel_name", "member_id",
                        "member_name", "version", "product", "event_type", "event_data", "created_timestamp",
                        "created_day", "created_timestring", "encrypt"};
    keys.sort();
    want.sort();
    QCOMPARE(keys, want);

    const QString signature = body.value("signature").toString();
    // The signature is the MAC without colons followed by the seconds: "AA:BB:CC:DD:EE:FF" and
    // 1700000000 give "AABBCCDDEEFF1700000000", and mid(12) cuts out the number. With an empty MAC
    // the prefix is empty and the whole signature has to be the number.
    const QString macDigits = QString(mac).remove(':');
    QVERIFY2(signature.startsWith(macDigits), qPrintable(signature));
    bool ok = false;
    const qint64 secs = signature.mid(macDigits.size()).toLongLong(&ok);
    QVERIFY(ok);
    QVERIFY(secs >= secsBefore && secs <= secsAfter);
    QCOMPARE(body.value("trace_id").toString(), signature);
    QCOMPARE(body.value("client_mac").toString(), mac);
    QCOMPARE(body.value("log_type").toString(), QStringLiteral("EventLog"));
    QCOMPARE(body.value("device").toString(), QStringLiteral("pc"));
    // Empty because the Fixture sets no ipecho.api address. toString() would also give an empty
    // string for an absent field, but the key comparison above has already shown that from_ip is
    // there.
    QCOMPARE(body.value("from_ip").toString(), QString());
    QCOMPARE(body.value("env").toString(), QStringLiteral("staging"));
    QCOMPARE(body.value("version").toString(), QStringLiteral("1.2.3"));
    QCOMPARE(body.value("product").toString(), QStringLiteral("KT"));
    QCOMPARE(body.value("event_type").toString(), QStringLiteral("login"));
    QCOMPARE(body.value("event_data").toObject(), (QJsonObject{{"n", 1}, {"s", "x"}}));
    QCOMPARE(body.value("desc").toString(), QStringLiteral("first"));
    QVERIFY(body.value("user_id").isDouble());
    QVERIFY(body.value("channel_id").isDouble());
    QVERIFY(body.value("member_id").isDouble());
    checkStamp(body, msBefore, msAfter, kKey);

    // The next event does not inherit this one's data; not-an-object data is {}.
    stats.sendEventStatistics("logout", "[1, 2]", "second");
    const QJsonObject next = f.body(2);
    QCOMPARE(next.value("event_type").toString(), QStringLiteral("logout"));
    QCOMPARE(next.value("event_data").toObject(), QJsonObject());
    QCOMPARE(next.value("signature").toString(), signature); // one id per reporter
}

// The fallbacks differ: an unusable user id becomes -1, unusable channel and member ids become 0,
// and unusable names become empty.
void TestLYEventStatistics::storesUserInfo_data()
{
    QTest::addColumn<QString>("info");
    QTest::addColumn<int>("userId");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<int>("channelId");
    QTest::addColumn<QString>("channelName");
    QTest::addColumn<int>("memberId");
    QTest::addColumn<QString>("memberName");

    QTest::newRow("complete") << kUserInfo << 7 << "anna" << 42 << "room" << 9 << "m";
    // A value of the wrong type is not converted: the string "7" gives user id -1, and the number
    // 42 gives channel id 0 because that field is expected as a string.
    QTest::newRow("ids of the wrong JSON type")
        << "{\"anchor\": {\"account_id\": \"7\"}, \"account\": {\"account_name\": 5}, \"channel_id\": 42,"
           " \"member_id\": 9}"
        << -1 << "" << 0 << "" << 0 << "";
    // A string has to be a number as a whole. "4x2" gives 0, not the leading 4, and the empty
    // string gives 0 as well.
    QTest::newRow("ids that are no numbers") << "{\"channel_id\": \"4x2\", \"member_id\": \"\"}" << -1 << "" << 0
                                             << "" << 0 << "";
    // Text that cannot be parsed leaves the defaults in place, and the event is still posted.
    QTest::newRow("not JSON") << "nonsense" << -1 << "" << 0 << "" << 0 << "";
}

// Uses a new reporter for each row, so the defaults expected for bad input cannot be hidden by
// values from an earlier row. QTEST compares with the named column of the current row.
void TestLYEventStatistics::storesUserInfo()
{
    QFETCH(QString, info);
    Fixture f;
    QVERIFY(f.ready);
    LYEventStatistics stats;
    stats.connectHttp(f.server.urlText("/stats"));
    stats.updateUserInfo(info);
    stats.sendEventStatistics("e", "{}", "");

    const QJsonObject body = f.body(1);
    QVERIFY(body.value("user_id").isDouble());
    QTEST(body.value("user_id").toInt(), "userId");
    QTEST(body.value("user_name").toString(), "userName");
    QVERIFY(body.value("channel_id").isDouble());
    QTEST(body.value("channel_id").toInt(), "channelId");
    QTEST(body.value("channel_name").toString(), "channelName");
    QTEST(body.value("member_id").toInt(), "memberId");
    QTEST(body.value("member_name").toString(), "memberName");
}

// The two routes rename differently. Both turn VADO into APPSH, but PLN becomes PLNH on the web
// route alone. The web rows give the record another product than the caller, which shows that the
// caller's name is the one used: record VADO with caller KT posts KT.
void TestLYEventStatistics::namesTheProduct_data()
{
    QTest::addColumn<QString>("recordProduct");
    QTest::addColumn<bool>("web");
    QTest::addColumn<QString>("callerProduct");
    QTest::addColumn<QString>("posted");

    QTest::newRow("event: VADO") << "VADO" << false << "" << "APPSH";
    QTest::newRow("event: PLN unchanged") << "PLN" << false << "" << "PLN";
    QTest::newRow("event: other") << "KT" << false << "" << "KT";
    QTest::newRow("web: VADO") << "KT" << true << "VADO" << "APPSH";
    QTest::newRow("web: PLN") << "KT" << true << "PLN" << "PLNH";
    QTest::newRow("web: other") << "VADO" << true << "KT" << "KT";
}

void TestLYEventStatistics::namesTheProduct()
{
    QFETCH(QString, recordProduct);
    QFETCH(bool, web);
    QFETCH(QString, callerProduct);
    QFETCH(QString, posted);

    Fixture f;
    QVERIFY(f.ready);
    LYEventStatistics stats;
    stats.connectHttp(f.server.urlText("/stats"));
    stats.updateEnv("production", "1", recordProduct);
    for (int i = 0; i < 2; ++i) { // the record keeps its own name between sends
        if (web)
            stats.sendEventStatisticsForWeb(QJsonDocument(QJsonObject{{"product", callerProduct}}).toJson());
        else
            stats.sendEventStatistics("e", "{}", "");
        // The server keeps the earlier request, so i + 1 picks the body of this round: 1, then 2.
        // Waiting here also keeps the two sends apart.
        QCOMPARE(f.body(i + 1).value("product").toString(), posted);
    }
}

// Checks how the caller's object and the reporter's record are merged: the caller's event fields
// and unknown fields stay, while identity, environment and stamp fields come from the record.
void TestLYEventStatistics::webRouteFillsTheCallersObject()
{
    Fixture f;
    QVERIFY(f.ready);
    LYEventStatistics stats;
    stats.connectHttp(f.server.urlText("/web"));
    stats.updateEnv("staging", "2.0", "KT");
    stats.updateUserInfo(kUserInfo);

    // user_id is given as a string on purpose. The record's number 7 has to replace it, so both
    // the type and the value show who wins, while "extra" shows that unknown fields pass through.
    const QJsonObject caller{{"event_type", "click"},
                             {"event_data", QJsonObject{{"a", 1}}},
                             {"desc", "d"},
                             {"user_id", "caller's"},
                             {"extra", "kept"}};
    const qint64 msBefore = QDateTime::currentMSecsSinceEpoch();
    stats.sendEventStatisticsForWeb(QJsonDocument(caller).toJson());
    const qint64 msAfter = QDateTime::currentMSecsSinceEpoch();

    const QJsonObject body = f.body(1);
    QCOMPARE(f.server.lastRequest().path, QStringLiteral("/web"));
    QStringList keys = body.keys();
    QStringList want = {"event_type", "event_data", "desc", "extra", "user_id", "user_name", "channel_id",
                        "channel_name", "member_id", "member_name", "env", "version", "signature", "log_type",
                        "trace_id", "from_ip", "client_mac", "platform", "device", "created_timestamp",
                        "created_day", "created_timestring", "encrypt"};
    keys.sort();
    want.sort();
    QCOMPARE(keys, want); // the record's "product" is not added
    QCOMPARE(body.value("event_type").toString(), QStringLiteral("click"));
    QCOMPARE(body.value("event_data").toObject(), (QJsonObject{{"a", 1}}));
    QCOMPARE(body.value("extra").toString(), QStringLiteral("kept"));
    QVERIFY(body.value("user_id").isDouble());
    QCOMPARE(body.value("user_id").toInt(), 7);
    QCOMPARE(body.value("channel_id").toInt(), 42);
    QCOMPARE(body.value("member_id").toInt(), 9);
    QCOMPARE(body.value("user_name").toString(), QStringLiteral("anna"));
    QCOMPARE(body.value("env").toString(), QStringLiteral("staging"));
    QCOMPARE(body.value("version").toString(), QStringLiteral("2.0"));
    checkStamp(body, msBefore, msAfter, kKey);
}

void TestLYEventStatistics::sendsNothingWithoutKeyAndSaysSoOnce()
{
    // The explicit null string replaces the default argument kKey, so the constructor skips
    // setSignKey.
    Fixture f{QString()};
    QVERIFY(f.ready);
    LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing);
    LYEventStatistics stats;
    stats.connectHttp(f.server.urlText("/stats"));
    stats.sendEventStatistics("one", "{}", "");
    stats.sendEventStatisticsForWeb("{}");
    stats.sendEventStatistics("two", "{}", "");
    // Three sends over both routes give one message, so the event route and the web route share
    // the notice.
    QCOMPARE(capture.count("signKey is not set"), 1);

    // Read at every send: once set, the next event goes out, and it is the
    // first request the endpoint sees.
    setSignKey(f.appData, kKey);
    stats.sendEventStatistics("three", "{}", "");
    // The first body being "three" also shows that the events refused earlier were dropped and not
    // queued until a key appeared.
    QCOMPARE(f.body(1).value("event_type").toString(), QStringLiteral("three"));
    // The reply is handled some time after the server has seen the request. Waiting for its log
    // line lets the exchange finish before the requests are counted.
    QTRY_COMPARE(capture.count("statistics posted"), 1);
    QCOMPARE(f.server.requestCount(), 1);
}

void TestLYEventStatistics::takesPublicAddressFromIpEcho()
{
    Fixture f;
    QVERIFY(f.ready);
    // The setting is a base address; the look-up's path is fixed.
    f.appData.writeServices({{QStringLiteral("ipecho.api"), f.server.urlText("/base")}});
    // Written again after writeServices, the same order as in the Fixture, so the key is present
    // whatever that call leaves in the file.
    setSignKey(f.appData, kKey);
    f.server.setAnswer("GET", "/ip", LYHttpAnswer::make(200, "{\"origin\": \"203.0.113.7\"}", "application/json"));

    LYEventStatistics stats;
    // The constructor starts the look-up, as no other call comes before this wait. The macro runs
    // the event loop between its calls of returnIP, which lets the reply come in.
    QTRY_COMPARE_WITH_TIMEOUT(stats.returnIP(), QStringLiteral("203.0.113.7"), 10000);
    QCOMPARE(f.server.requestCount(), 1);
    QCOMPARE(f.server.lastRequest().path, QStringLiteral("/ip"));

    stats.connectHttp(f.server.urlText("/stats"));
    stats.sendEventStatistics("e", "{}", "");
    // Body 2, because the look-up was the server's first request.
    QCOMPARE(f.body(2).value("from_ip").toString(), QStringLiteral("203.0.113.7"));
}

void TestLYEventStatistics::withoutIpEchoAddressAsksNobody()
{
    Fixture f;
    QVERIFY(f.ready);
    LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing);
    LYEventStatistics stats;
    // Compared without waiting, so the message has to be logged within the constructor itself.
    QCOMPARE(capture.count("ipecho.api is not set"), 1);
    QCOMPARE(stats.returnIP(), QString());
}

void TestLYEventStatistics::logsNoIdentityOrSignature()
{
    Fixture f;
    QVERIFY(f.ready);
    LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing);
    LYEventStatistics stats;
    // The token in the query stands for a credential in the configured address, which must stay
    // out of the log too.
    stats.connectHttp(f.server.urlText("/stats?token=abc123"));
    stats.updateUserInfo(
        "{\"anchor\": {\"account_id\": 7}, \"account\": {\"account_name\": \"anna-private\"}, \"member_name\": \"bob-private\"}");
    stats.sendEventStatistics("e", "{}", "");
    stats.sendEventStatisticsForWeb("{}");
    const QJsonObject first = f.body(1);
    const QJsonObject second = f.body(2);
    // Waits until both replies are handled, so that lines logged after the requests arrived are
    // part of the text searched below.
    QTRY_COMPARE(capture.count("statistics posted"), 2);

    QCOMPARE(capture.count("http data:"), 2); // the steps are logged
    const QString log = capture.text();
    const QString mac = Rara::LYSystem().getLocalmachineMac();
    // An empty string is contained in every text, so a body that never arrived, with its empty
    // signature and digest, makes the loop fail instead of passing unnoticed. One signature is
    // enough, as a reporter keeps the same one for all its events.
    QStringList secrets = {"anna-private", "bob-private", kKey, "abc123", first.value("signature").toString(),
                           first.value("encrypt").toString(), second.value("encrypt").toString()};
    // Without this check an empty MAC would be "found" in the log and fail the test on a machine
    // that reports none.
    if (!mac.isEmpty())
        secrets << mac << QString(mac).remove(':');
    for (const QString &secret : secrets)
        QVERIFY2(!log.contains(secret), qPrintable(secret));
}

void TestLYEventStatistics::logsWhatTheWebsocketPeerSends()
{
    LYTest::LYFakeWsServer peer;
    QVERIFY(peer.listen());
    LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing);
    LYEventStatistics stats;
    stats.connect(peer.url());
    // The peer can reach the reporter once the handshake is done, so the first text has to wait
    // for it.
    QTRY_COMPARE_WITH_TIMEOUT(peer.handshakes(), 1, 10000);
    peer.sendText("peer-text-1");
    QTRY_COMPARE_WITH_TIMEOUT(capture.count("peer-text-1"), 1, 10000);

    // The loop ends, the websocket stays open and is still heard.
    stats.disconnect();
    peer.sendText("peer-text-2");
    QTRY_COMPARE_WITH_TIMEOUT(capture.count("peer-text-2"), 1, 10000);

    // A second connect opens nothing new.
    stats.connect(peer.url());
    peer.sendText("peer-text-3");
    QTRY_COMPARE_WITH_TIMEOUT(capture.count("peer-text-3"), 1, 10000);
    // Read after the third text has come through, so a second connection would have had time to
    // appear.
    QCOMPARE(peer.handshakes(), 1);
    QVERIFY(peer.received().isEmpty()); // the reporter only listens
}

void TestLYEventStatistics::endsTheWorkerWhateverItsState_data()
{
    QTest::addColumn<int>("state"); // 0 never connected, 1 loop running, 2 after disconnect, 3 peer unreachable
    QTest::newRow("never connected") << 0;
    QTest::newRow("loop running") << 1;
    QTest::newRow("after disconnect") << 2;
    QTest::newRow("peer unreachable") << 3;
}

// Destroys the reporter in each of the four states and checks that its destructor returns and that
// an open client is closed with it.
void TestLYEventStatistics::endsTheWorkerWhateverItsState()
{
    QFETCH(int, state);
    LYTest::LYFakeWsServer peer;
    QVERIFY(peer.listen());
    QString url = peer.url();
    if (state == 3) {
        // Port 0 lets the system choose a free port. The server closes at the end of this block,
        // so the address is well formed but nobody listens there when the reporter connects.
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        url = QStringLiteral("ws://127.0.0.1:%1/").arg(s.serverPort());
    }
    // Held by pointer so that the destructor can be run inside the watched call below, not at the
    // end of the scope.
    auto stats = std::make_unique<LYEventStatistics>();
    if (state != 0)
        stats->connect(url);
    // Waits for the open client so that the stop meets a connected worker and not one still
    // connecting. State 3 never gets a client and state 0 asks for none.
    if (state == 1 || state == 2)
        QTRY_COMPARE_WITH_TIMEOUT(peer.openClients(), 1, 10000);
    // disconnect ends the loop but leaves the websocket open, so in this state too the destructor
    // still has a client to close.
    if (state == 2)
        stats->disconnect();

    // Joins the worker, which notices the stop within one of its waits,
    // whatever the peer does.
    QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { stats.reset(); }), "the worker never noticed the stop");
    if (state == 1 || state == 2)
        QTRY_COMPARE_WITH_TIMEOUT(peer.openClients(), 0, 10000); // the client went with the thread
}

// The test class is declared in a .cpp file, so the moc output has to be included here, after the
// class, for its meta-object code to be compiled.
LY_TEST_MAIN_CORE(TestLYEventStatistics)
#include "tst_LYEventStatistics.moc"
