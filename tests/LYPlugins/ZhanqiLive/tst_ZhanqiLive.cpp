/*
 * Runs ZhanqiLive through complete starts of a broadcast against a scripted web server and checks
 * the record, the requests and the log. A job sends the start request, then asks for the user info
 * up to three times, and finally hands one JSON record to the callback from the worker's thread. A
 * successful record carries the stream data, the cookie and the channel choice under "extra"; a
 * failed start gives six empty keys instead. The "zhanqi.web" entry must be written before
 * startLive is called. One log capture serves the whole run and is emptied before each test.
 */
#include "LYCallbackRecords.h"
#include "LYFakeZhanqiWeb.h"
#include "LYLogCapture.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "SessionLogFile.h"
#include "ZhanqiLive.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <memory>

using LYTest::LYFakeZhanqiWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// Short enough for quick tests, and also the unit of the lower time bound in userInfoAttempts().
constexpr int kPauseMs = 150;
// Three attempts with a pause of kPauseMs. The request counts in userInfoAttempts_data() rest on
// this 3, so change them together.
const ZhanqiLiveStart::Timing kFast{3, kPauseMs};

// success() and startFailure() search the log for parts of this value; a new cookie needs new
// search words there, or those checks pass without testing anything.
const QString kCookie = QStringLiteral("PHPSESSID=sess0815abc;tj_uid=uid4711secret;");

using Results = LYTest::LYCallbackRecords;

// Text that is not a JSON object gives an empty object, so a bad record fails the comparisons that
// follow instead of stopping here.
QJsonObject parse(const QString &record)
{
    return QJsonDocument::fromJson(record.toUtf8()).object();
}

LYHttpAnswer jsonAnswer(const QByteArray &body)
{
    return LYHttpAnswer::make(200, body, "application/json");
}

// Listed in alphabetical order because QJsonObject::keys() returns sorted keys and the lists are
// compared as a whole.
QStringList sixKeys()
{
    return {QStringLiteral("code"), QStringLiteral("cookie"), QStringLiteral("iconUrl"),
            QStringLiteral("roomUrl"), QStringLiteral("rtmp"), QStringLiteral("uname")};
}

} // namespace

class tst_ZhanqiLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void success_data();
    void success();
    void startFailure_data();
    void startFailure();
    void userInfoAttempts_data();
    void userInfoAttempts();
    void secondStartWaitsForFirst();
    void noWebHostNoRequest();

private:
    // The debug output of the whole run; the log writes to it from every thread.
    std::unique_ptr<LYTest::LYLogCapture> m_log;
};

void tst_ZhanqiLive::initTestCase()
{
    // The session log writes to the debug output only while its file opens.
    QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).path());
    // One capture outlives all workers of the run, so a thread that is still logging always finds
    // it in place between tests.
    m_log.reset(new LYTest::LYLogCapture);
}

void tst_ZhanqiLive::cleanupTestCase()
{
    m_log.reset();
}

void tst_ZhanqiLive::init()
{
    // Qt Test calls init() before every data row, so a message left by an earlier row cannot
    // satisfy or break a log check.
    m_log->clear();
}

void tst_ZhanqiLive::success_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QJsonObject>("extra");

    // Without a channel "extra" is still there, as an empty object.
    QTest::newRow("after a login: no channel") << QString() << QJsonObject();
    // The four values come back unchanged under "extra"; none of them moves up to the top level of
    // the record.
    QTest::newRow("channel choice")
        << QStringLiteral(R"({"roomName":"今晚开黑","rtmpType":"game","parentId":"6","id":"61"})")
        << QJsonObject{{"roomName", QStringLiteral("今晚开黑")}, {"rtmpType", "game"}, {"parentId", "6"}, {"id", "61"}};
    // A channel that cannot be parsed counts as none: the start goes on and succeeds.
    QTest::newRow("unparsable channel") << QStringLiteral("{not json") << QJsonObject();
}

void tst_ZhanqiLive::success()
{
    QFETCH(QString, channel);
    QFETCH(QJsonObject, extra);

    LYTest::LYTempAppData appData;
    LYFakeZhanqiWeb web;
    QVERIFY(web.listen());
    appData.writeServices({{QStringLiteral("zhanqi.web"), web.origin()}});

    Results results;
    ZhanqiLive worker(results.callback(), kFast);
    worker.startLive(kCookie, channel);
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);
    // After the thread has ended no further record can come, so the second count proves there was
    // exactly one.
    QVERIFY(worker.wait(20000));
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.thread(0), static_cast<QThread *>(&worker));

    const QJsonObject record = parse(results.record(0));
    // Whole objects are compared, so an unexpected key fails the test just as a wrong value does.
    // The room address is put together from the configured origin and the path in the user info.
    const QJsonObject expected{
        {"rtmp", LYFakeZhanqiWeb::kRtmp},
        {"code", LYFakeZhanqiWeb::kVideoId},
        {"roomUrl", web.origin() + QLatin1String(LYFakeZhanqiWeb::kRoomPath)},
        {"iconUrl", LYFakeZhanqiWeb::kAvatar},
        {"uname", QString::fromUtf8(LYFakeZhanqiWeb::kNickname)},
        {"cookie", kCookie},
        {"extra", extra},
    };
    QCOMPARE(record, expected); // no "errorMsg", "roomName" or "rtmpType"

    // Exactly: the start, then one user info; both GETs with the cookie as it came.
    const QList<LYHttpRequest> requests = web.server().requests();
    // Checked before the list is indexed. The user info answered at once, so there is no second
    // attempt.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].method, QByteArray("GET"));
    QCOMPARE(requests[0].path, LYFakeZhanqiWeb::startLivePath());
    QCOMPARE(requests[0].query, QStringLiteral("source=web"));
    QCOMPARE(requests[1].method, QByteArray("GET"));
    QCOMPARE(requests[1].path, LYFakeZhanqiWeb::userInfoPath());
    QVERIFY(requests[1].query.isEmpty());
    for (const LYHttpRequest &r : requests) {
        QCOMPARE(r.header("Cookie"), kCookie.toUtf8());
        // header() alone would not reveal a second Cookie header; the count shows that the cookie
        // is sent just once.
        QCOMPARE(r.headerCount("Cookie"), 1);
        QVERIFY(r.body.isEmpty());
    }

    // The step is logged, the secrets are not.
    const QString log = m_log->text();
    // This positive check comes first: an empty capture would pass every "does not contain" check
    // below.
    QVERIFY2(log.contains(QLatin1String("rtmpStr:")), qPrintable(log));
    for (const QString &secret : {QStringLiteral("sess0815abc"), QStringLiteral("uid4711secret"),
                                  QString::fromLatin1(LYFakeZhanqiWeb::kVideoId),
                                  QString::fromLatin1(LYFakeZhanqiWeb::kRtmp)})
        QVERIFY2(!log.contains(secret), qPrintable(secret));
}

void tst_ZhanqiLive::startFailure_data()
{
    QTest::addColumn<LYHttpAnswer>("start");

    // Address and code are needed together; in this row and the next, one of the two is empty and
    // the start counts as failed.
    QTest::newRow("no videoId") << jsonAnswer(LYFakeZhanqiWeb::startLiveBody(LYFakeZhanqiWeb::kRtmp, QString()));
    QTest::newRow("no rtmpUrl") << jsonAnswer(LYFakeZhanqiWeb::startLiveBody(QString(), LYFakeZhanqiWeb::kVideoId));
    // Here "data" is an array and not an object, so there is nothing to look the two values up in.
    QTest::newRow("not logged in") << jsonAnswer(R"({"code":-1,"message":"请先登录","data":[]})");
    QTest::newRow("server error page") << LYHttpAnswer::make(502, "<html>bad gateway</html>", "text/html");
    QTest::newRow("transfer fails") << LYHttpAnswer::close();
}

void tst_ZhanqiLive::startFailure()
{
    QFETCH(LYHttpAnswer, start);

    LYTest::LYTempAppData appData;
    LYFakeZhanqiWeb web;
    QVERIFY(web.listen());
    appData.writeServices({{QStringLiteral("zhanqi.web"), web.origin()}});
    web.setStartLive(start);

    Results results;
    ZhanqiLive worker(results.callback(), kFast);
    // The channel is valid, so a missing "extra" can only come from the failed start.
    worker.startLive(kCookie, QStringLiteral(R"({"roomName":"r","rtmpType":"t","parentId":"1","id":"2"})"));
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);
    QVERIFY(worker.wait(20000));
    QCOMPARE(results.count(), 1);

    // The six keys, all empty; no "extra", no "errorMsg".
    const QJsonObject record = parse(results.record(0));
    QCOMPARE(record.keys(), sixKeys());
    // Compares with a JSON string value, so null or a number would not pass for empty.
    for (const QString &key : sixKeys())
        QCOMPARE(record.value(key), QJsonValue(QString()));

    QCOMPARE(web.requests(LYFakeZhanqiWeb::startLivePath()).size(), 1); // never retried
    const QString log = m_log->text();
    QVERIFY2(log.contains(QLatin1String("fail get rtmpUrl and codeStr")), qPrintable(log));
    QVERIFY(!log.contains(QLatin1String("uid4711secret")));
}

void tst_ZhanqiLive::userInfoAttempts_data()
{
    QTest::addColumn<QList<LYHttpAnswer>>("answers");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("roomPath");
    QTest::addColumn<QString>("uname");

    const LYHttpAnswer good = jsonAnswer(LYFakeZhanqiWeb::userInfoBody(
        QStringLiteral("/777"), QStringLiteral("second"), QStringLiteral("https://img.example.invalid/b.png")));
    // Well-formed and with code 0, but without any user data: this counts as a failed attempt and
    // leads to another one.
    const LYHttpAnswer empty = jsonAnswer(R"({"code":0,"data":{}})");

    QTest::newRow("first attempt") << QList<LYHttpAnswer>{good} << 1 << "/777" << "second";
    QTest::newRow("second attempt") << QList<LYHttpAnswer>{empty, good} << 2 << "/777" << "second";
    QTest::newRow("failed transfer, then answer")
        << QList<LYHttpAnswer>{LYHttpAnswer::close(), good} << 2 << "/777" << "second";
    // One scripted answer has to serve all three requests here.
    QTest::newRow("empty three times") << QList<LYHttpAnswer>{empty} << 3 << "" << "";
    // The good answer stands fourth and the limit is three, so it is never fetched and path and
    // name stay empty.
    QTest::newRow("fourth answer comes too late")
        << QList<LYHttpAnswer>{empty, empty, empty, good} << 3 << "" << "";
}

void tst_ZhanqiLive::userInfoAttempts()
{
    QFETCH(QList<LYHttpAnswer>, answers);
    QFETCH(int, requests);
    QFETCH(QString, roomPath);
    QFETCH(QString, uname);

    LYTest::LYTempAppData appData;
    LYFakeZhanqiWeb web;
    QVERIFY(web.listen());
    appData.writeServices({{QStringLiteral("zhanqi.web"), web.origin()}});
    web.setUserInfo(answers);

    Results results;
    ZhanqiLive worker(results.callback(), kFast);
    QElapsedTimer clock;
    // Started before startLive, so the measured time covers every attempt and pause of the job.
    clock.start();
    worker.startLive(kCookie, QString());
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);
    // One attempt must take at least 150 ms and three at least 450 ms. There is no upper bound,
    // since a busy machine may add any amount.
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(web.requests(LYFakeZhanqiWeb::userInfoPath()).size(), requests);
    // A pause after every attempt, the last one too.
    QVERIFY2(elapsed >= requests * kPauseMs, qPrintable(QString::number(elapsed)));

    // Still a success: the room address is at least the site's origin.
    const QJsonObject record = parse(results.record(0));
    // The stream data came with the start request, so failed user info must not cost the caller
    // the broadcast.
    QCOMPARE(record.value("rtmp").toString(), QString::fromLatin1(LYFakeZhanqiWeb::kRtmp));
    QCOMPARE(record.value("roomUrl").toString(), web.origin() + roomPath);
    QCOMPARE(record.value("uname").toString(), uname);
    QCOMPARE(record.value("cookie").toString(), kCookie);
}

void tst_ZhanqiLive::secondStartWaitsForFirst()
{
    LYTest::LYTempAppData appData;
    LYFakeZhanqiWeb web;
    QVERIFY(web.listen());
    appData.writeServices({{QStringLiteral("zhanqi.web"), web.origin()}});

    Results results;
    ZhanqiLive worker(results.callback(), kFast);
    worker.startLive(QStringLiteral("a=1;"), QStringLiteral(R"({"id":"1"})"));
    // Called without waiting for the first job. The differing cookies and ids show whether its
    // arguments replace those of the first.
    worker.startLive(QStringLiteral("b=2;"), QStringLiteral(R"({"id":"2"})"));
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 20000);

    // Two whole jobs one after the other, each with its own arguments.
    QCOMPARE(parse(results.record(0)).value("cookie").toString(), QStringLiteral("a=1;"));
    QCOMPARE(parse(results.record(0)).value("extra").toObject().value("id").toString(), QStringLiteral("1"));
    QCOMPARE(parse(results.record(1)).value("cookie").toString(), QStringLiteral("b=2;"));
    QCOMPARE(parse(results.record(1)).value("extra").toObject().value("id").toString(), QStringLiteral("2"));
    const QList<LYHttpRequest> requests = web.server().requests();
    // Two requests for each job; the count also protects the four index accesses below.
    QCOMPARE(requests.size(), 4);
    // Path and cookie are joined so that one comparison checks order and ownership. Jobs running
    // side by side could put "b=2;" before the user info of "a=1;".
    const QStringList order = {requests[0].path + requests[0].header("Cookie"),
                               requests[1].path + requests[1].header("Cookie"),
                               requests[2].path + requests[2].header("Cookie"),
                               requests[3].path + requests[3].header("Cookie")};
    QCOMPARE(order, (QStringList{LYFakeZhanqiWeb::startLivePath() + "a=1;", LYFakeZhanqiWeb::userInfoPath() + "a=1;",
                                 LYFakeZhanqiWeb::startLivePath() + "b=2;", LYFakeZhanqiWeb::userInfoPath() + "b=2;"}));
}

void tst_ZhanqiLive::noWebHostNoRequest()
{
    LYTest::LYTempAppData appData;
    LYFakeZhanqiWeb web;
    QVERIFY(web.listen());
    appData.writeServices({{QStringLiteral("zhanqi.web"), QString()}});

    Results results;
    ZhanqiLive worker(results.callback(), kFast);
    worker.startLive(kCookie, QString());
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);
    const QJsonObject record = parse(results.record(0));
    // A missing host is reported like a failed start: the six keys, without "extra".
    QCOMPARE(record.keys(), sixKeys());
    QCOMPARE(record.value("rtmp").toString(), QString());
    QCOMPARE(web.server().requestCount(), 0);
}

// The .moc include has to stay, since the test class with Q_OBJECT is declared in this source.
LY_TEST_MAIN_CORE(tst_ZhanqiLive)
#include "tst_ZhanqiLive.moc"
