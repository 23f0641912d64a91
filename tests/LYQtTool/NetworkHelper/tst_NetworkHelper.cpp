/*
 * Sends requests through NetworkHelper, to local fake servers where one is needed, and checks what
 * the callback hears: status, body, user data and tag. A test starts a request and then spins the
 * event loop with the QTRY macros until the callback has reported or the request object has
 * deleted itself. The callback finds its list through userData, or through g_nullSink when that is
 * null, so the fixture's list and log capture are shared and get emptied before each run.
 * initTestCase must come first, as it sets that pointer, the trusted CA and the capture.
 */
#include "LYBodyLimitServer.h"
#include "LYFakeHttpServer.h"
#include "LYLogCapture.h"
#include "LYRefusedPort.h"
#include "LYTestCa.h"
#include "LYTestMain.h"
#include "NetworkHelper.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslConfiguration>
#include <QtTest>

#include <memory>

using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;

namespace {

struct Report
{
    int status;
    QByteArray body;
    void *userData;
    QString tag;
};

// What the callback heard; userData of the requests points here.
struct Reports
{
    QList<Report> list;
};

// postJson hands null as userData: those requests report here.
Reports *g_nullSink = nullptr;

// Appends instead of overwriting, so a second report for one request shows up as a list size of 2.
// With a null userData it dereferences g_nullSink, which therefore has to be set before the first
// such request.
void record(int status, const QByteArray &body, void *userData, QString tag)
{
    Reports *sink = userData ? static_cast<Reports *>(userData) : g_nullSink;
    sink->list.append({status, body, userData, tag});
}

} // namespace

class tst_NetworkHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void reportsOnceAndDeletesItself_data();
    void reportsOnceAndDeletesItself();
    void staticCallsSendAsAsked_data();
    void staticCallsSendAsAsked();
    void lateReplyAfterTimeOutReportsNothing();
    void httpsVerifiesTheServer_data();
    void httpsVerifiesTheServer();
    void nonWebAddressIsNotFetched();
    void nullCallbackIsCleanedUp();
    void logKeepsQueryAndBodyOut();
    void bodyPastTheLimitFails_data();
    void bodyPastTheLimitFails();

private:
    LYTest::LYTestCa m_ca;
    // A member and not a local, because requests without userData cannot name a list of their own;
    // it outlives each test function.
    Reports m_nullSink;
    // Debug output of the code under test, to check what reaches the log.
    std::unique_ptr<LYTest::LYLogCapture> m_log;
};

void tst_NetworkHelper::initTestCase()
{
    g_nullSink = &m_nullSink;
    QVERIFY2(m_ca.isValid(), qPrintable(m_ca.errorString()));
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // Added to a copy of the default configuration, which is then put back, so the CAs already
    // there stay. NetworkHelper gets the test CA this way without being handed a configuration.
    conf.addCaCertificate(m_ca.caCertificate());
    QSslConfiguration::setDefaultConfiguration(conf);
    // init() dereferences m_log without a check. If the CA check above fails, m_log stays null,
    // but Qt Test then runs no test function and so no init().
    m_log.reset(new LYTest::LYLogCapture);
}

// Runs before each data row, not just before each test function, so list sizes and log text belong
// to one row.
void tst_NetworkHelper::init()
{
    m_nullSink.list.clear();
    m_log->clear();
}

void tst_NetworkHelper::cleanupTestCase()
{
    m_log.reset();
}

void tst_NetworkHelper::reportsOnceAndDeletesItself_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("finished") << "ok" << 10000 << int(NetworkHelper::Finished) << QByteArray("hello");
    QTest::newRow("empty body") << "empty" << 10000 << int(NetworkHelper::Finished) << QByteArray();
    // The server sends "error page" along with the 404, but the expected body is empty: a failure
    // does not hand on what was received.
    QTest::newRow("http error") << "404" << 10000 << int(NetworkHelper::Failed) << QByteArray();
    QTest::newRow("stalled server") << "stall" << 300 << int(NetworkHelper::TimedOut) << QByteArray();
    // Zero does not mean "no limit": against a server that stays silent, this row expects the
    // time-out status.
    QTest::newRow("time-out 0") << "stall" << 0 << int(NetworkHelper::TimedOut) << QByteArray();
    QTest::newRow("closed without answer") << "close" << 10000 << int(NetworkHelper::Failed) << QByteArray();
    QTest::newRow("closed port") << "port" << 10000 << int(NetworkHelper::Failed) << QByteArray();
}

void tst_NetworkHelper::reportsOnceAndDeletesItself()
{
    QFETCH(QString, scenario);
    QFETCH(int, timeoutMs);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    LYFakeHttpServer server;
    QVERIFY(server.listen());
    server.setAnswer("/ok", LYHttpAnswer::make(200, "hello"));
    server.setAnswer("/empty", LYHttpAnswer::make(200, QByteArray()));
    server.setAnswer("/404", LYHttpAnswer::make(404, "error page"));
    server.setAnswer("/stall", LYHttpAnswer::stall());
    server.setAnswer("/close", LYHttpAnswer::close());
    const LYTest::LYRefusedPort refused;
    QVERIFY(refused.port());
    // The scenario name doubles as the path, so "404" asks for /404; only "port" goes past the
    // fake server.
    const QString url = scenario == "port"
                            ? QStringLiteral("http://127.0.0.1:%1/x").arg(refused.port())
                            : server.urlText("/" + scenario);

    Reports reports;
    // QPointer turns null when the object is destroyed, which is how the test sees the request
    // delete itself.
    QPointer<NetworkHelper> request =
        new NetworkHelper(url, QString(), record, &reports, QStringLiteral("tag-1"), timeoutMs);
    request->excuteGet();
    QCOMPARE(reports.list.size(), 0); // never from inside the call

    // Waits for the deletion, not for the report, so a second report made before the object goes
    // would still be counted below. The wait is longer than the rows' 10 s time-out, so a request
    // that hangs until then fails on its status.
    QTRY_VERIFY_WITH_TIMEOUT(request.isNull(), 15000);
    QCOMPARE(reports.list.size(), 1);
    QCOMPARE(reports.list[0].status, status);
    QCOMPARE(reports.list[0].body, body);
    QCOMPARE(reports.list[0].userData, static_cast<void *>(&reports));
    QCOMPARE(reports.list[0].tag, QStringLiteral("tag-1"));
}

void tst_NetworkHelper::staticCallsSendAsAsked_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("nullUserData");

    const QByteArray octet("application/octet-stream");
    const QByteArray json("application/json; charset=utf-8");
    QTest::newRow("get") << "get" << QByteArray("GET") << octet << false;
    QTest::newRow("post") << "post" << QByteArray("POST") << octet << false;
    QTest::newRow("postJson") << "postJson" << QByteArray("POST") << json << true;
}

void tst_NetworkHelper::staticCallsSendAsAsked()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, nullUserData);

    LYFakeHttpServer server;
    QVERIFY(server.listen());
    server.setAnswer("/api", LYHttpAnswer::make(200, "{\"ok\":1}"));
    const QString url = server.urlText("/api?room=1&name=%E5%BC%B9");
    // Holds characters outside ASCII on purpose: its 15 UTF-16 units become 20 bytes of UTF-8, so
    // a wrong encoding or a length taken from the QString breaks the body comparison.
    const QString data = QStringLiteral("{\"text\":\"弹幕 ü\"}");

    Reports reports;
    if (call == "get")
        NetworkHelper::get(url, record, &reports, QStringLiteral("t"), 10000);
    else if (call == "post")
        NetworkHelper::post(url, data, record, &reports, QStringLiteral("t"), 10000);
    else
        NetworkHelper::postJson(url, data, record, QStringLiteral("t"), 10000);
    // postJson takes no userData, so its report can only arrive in the shared list.
    Reports &sink = nullUserData ? m_nullSink : reports;
    QCOMPARE(sink.list.size(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(sink.list.size(), 1, 15000);
    QCOMPARE(sink.list[0].status, int(NetworkHelper::Finished));
    QCOMPARE(sink.list[0].body, QByteArray("{\"ok\":1}"));
    QCOMPARE(sink.list[0].userData == nullptr, nullUserData);

    QCOMPARE(server.requestCount(), 1);
    const auto req = server.lastRequest();
    QCOMPARE(req.method, method);
    QCOMPARE(req.header("Content-Type"), contentType);
    QCOMPARE(req.query, QStringLiteral("room=1&name=%E5%BC%B9"));
    QCOMPARE(req.body, method == "POST" ? data.toUtf8() : QByteArray());
}

void tst_NetworkHelper::lateReplyAfterTimeOutReportsNothing()
{
    LYFakeHttpServer server;
    QVERIFY(server.listen());
    LYHttpAnswer slow = LYHttpAnswer::make(200, "late!");
    // Five bytes sent one at a time have four pauses of 60 ms between them, about 240 ms, so the
    // 100 ms time-out below strikes while the reply is still coming in.
    slow.pieceSize = 1;
    slow.pieceDelayMs = 60;
    server.setAnswer("/slow", slow);

    struct Context
    {
        Reports reports;
        bool replyEnded = false;
    } ctx;
    QPointer<NetworkHelper> request = new NetworkHelper(
        server.urlText("/slow"), QString(),
        [](int status, const QByteArray &body, void *userData, QString tag) {
            auto *c = static_cast<Context *>(userData);
            c->reports.list.append({status, body, userData, tag});
            // The wait runs a nested event loop inside the callback, so the reply finishes while
            // the time-out is still being reported. If that finish reported too, the list would
            // hold two entries. A failed QTRY here only leaves the lambda, which is why replyEnded
            // is checked again afterwards.
            if (status == NetworkHelper::TimedOut) {
                // Hold the request alive until its reply has come in.
                QTRY_VERIFY_WITH_TIMEOUT(c->replyEnded, 15000);
            }
        },
        &ctx, QString(), 100);
    // Connected before the request starts, so the end of the reply cannot be missed; manager has
    // to exist once the constructor returns.
    connect(request->manager, &QNetworkAccessManager::finished, this, [&ctx] { ctx.replyEnded = true; });
    request->excuteGet();

    // Longer than the 15 s wait in the callback, which runs nested inside this one.
    QTRY_VERIFY_WITH_TIMEOUT(request.isNull(), 20000);
    QVERIFY(ctx.replyEnded);
    QCOMPARE(ctx.reports.list.size(), 1);
    QCOMPARE(ctx.reports.list[0].status, int(NetworkHelper::TimedOut));
    QVERIFY(ctx.reports.list[0].body.isEmpty());
}

void tst_NetworkHelper::httpsVerifiesTheServer_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("status");

    QTest::newRow("trusted, getHttps") << true << "getHttps" << int(NetworkHelper::Finished);
    QTest::newRow("trusted, postJsonHttps") << true << "postJsonHttps" << int(NetworkHelper::Finished);
    QTest::newRow("untrusted, getHttps") << false << "getHttps" << int(NetworkHelper::Failed);
    QTest::newRow("untrusted, postHttps") << false << "postHttps" << int(NetworkHelper::Failed);
    // An https address given to the plain call must be verified just like one given to the Https
    // calls.
    QTest::newRow("untrusted, plain get") << false << "get" << int(NetworkHelper::Failed);
}

void tst_NetworkHelper::httpsVerifiesTheServer()
{
    QFETCH(bool, trusted);
    QFETCH(QString, call);
    QFETCH(int, status);

    LYFakeHttpServer server;
    QVERIFY(trusted ? server.listenTls(m_ca.serverCertificate(), m_ca.serverKey())
                    : server.listenTls(m_ca.untrustedCertificate(), m_ca.untrustedKey()));
    server.setDefaultAnswer(LYHttpAnswer::make(200, "secure"));
    const QString url = server.urlText("/s");

    Reports reports;
    if (call == "getHttps")
        NetworkHelper::getHttps(url, record, &reports, QString(), 10000);
    else if (call == "postHttps")
        NetworkHelper::postHttps(url, QStringLiteral("a=1"), record, &reports, QString(), 10000);
    else if (call == "postJsonHttps")
        NetworkHelper::postJsonHttps(url, QStringLiteral("{}"), record, &reports, QString(), 10000);
    else
        NetworkHelper::get(url, record, &reports, QString(), 10000);

    QTRY_COMPARE_WITH_TIMEOUT(reports.list.size(), 1, 15000);
    QCOMPARE(reports.list[0].status, status);
    QCOMPARE(reports.list[0].body, trusted ? QByteArray("secure") : QByteArray());
    // With a refused certificate the handshake fails before any HTTP is sent, so the server must
    // not have seen a request at all.
    QCOMPARE(server.requestCount(), trusted ? 1 : 0);
}

void tst_NetworkHelper::nonWebAddressIsNotFetched()
{
    QTemporaryFile local;
    QVERIFY(local.open());
    local.write("local secret");
    // Without the flush the text could still sit in the file's buffer; a fetch would then read an
    // empty file and the empty-body check would prove nothing.
    local.flush();

    Reports reports;
    NetworkHelper::get(QUrl::fromLocalFile(local.fileName()).toString(), record, &reports,
                       QString(), 10000);
    // Even an address that is turned down is reported later from the event loop, not from inside
    // the call.
    QCOMPARE(reports.list.size(), 0);
    QTRY_COMPARE(reports.list.size(), 1);
    QCOMPARE(reports.list[0].status, int(NetworkHelper::Failed));
    QVERIFY(reports.list[0].body.isEmpty());
}

// With no callback, the object's deletion is the only sign of the end. The request count shows
// that the request was really sent and not dropped early.
void tst_NetworkHelper::nullCallbackIsCleanedUp()
{
    LYFakeHttpServer server;
    QVERIFY(server.listen());
    server.setDefaultAnswer(LYHttpAnswer::make(200, "x"));
    QPointer<NetworkHelper> request =
        new NetworkHelper(server.urlText("/n"), QString(), nullptr, nullptr, QString(), 10000);
    request->excuteGet();
    QTRY_VERIFY_WITH_TIMEOUT(request.isNull(), 15000);
    QCOMPARE(server.requestCount(), 1);
}

void tst_NetworkHelper::logKeepsQueryAndBodyOut()
{
    LYFakeHttpServer server;
    QVERIFY(server.listen());
    server.setDefaultAnswer(LYHttpAnswer::make(404, "no such page"));

    Reports reports;
    NetworkHelper::get(server.urlText("/missing?token=QUERYSECRET"), record, &reports, QString(), 10000);
    NetworkHelper::postJson(server.urlText("/json?sign=QUERYSECRET"),
                            QStringLiteral("{\"password\":\"BODYSECRET\"}"), record, QString(), 10000);
    // The two requests run side by side and report to different lists; the log is read only after
    // both have ended.
    QTRY_COMPARE_WITH_TIMEOUT(reports.list.size(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(m_nullSink.list.size(), 1, 15000);
    QCOMPARE(reports.list[0].status, int(NetworkHelper::Failed));

    const QString log = m_log->text();
    QVERIFY2(log.contains(QStringLiteral("found error ....code: 404 ")), qPrintable(log));
    QVERIFY2(log.contains(server.urlText("/json")), qPrintable(log));
    // The posted body, {"password":"BODYSECRET"}, is 25 bytes long: its length may be logged, its
    // text may not.
    QVERIFY2(log.contains(QStringLiteral("content length: 25")), qPrintable(log));
    // Both marker words end in SECRET, so one search covers query and body. The checks above keep
    // an empty log from passing.
    QVERIFY2(!log.contains(QStringLiteral("SECRET")), qPrintable(log));
}

// A body past services.ini's http.maxBodyBytes is the failure status, whether
// its length is announced or it arrives in chunks; the request still ends
// and deletes itself.
void tst_NetworkHelper::bodyPastTheLimitFails_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<int>("status");
    for (const bool chunked : {false, true}) {
        const QByteArray how = chunked ? "chunked, " : "announced, ";
        QTest::newRow(how + "just under") << 999 << chunked << int(NetworkHelper::Finished);
        QTest::newRow(how + "at the limit") << 1000 << chunked << int(NetworkHelper::Finished);
        // The limit itself is still allowed: 1000 bytes finish, 1001 fail.
        QTest::newRow(how + "just over") << 1001 << chunked << int(NetworkHelper::Failed);
        QTest::newRow(how + "far over") << 200000 << chunked << int(NetworkHelper::Failed);
    }
}

void tst_NetworkHelper::bodyPastTheLimitFails()
{
    QFETCH(int, length);
    QFETCH(bool, chunked);
    QFETCH(int, status);

    // The limit of 1000 given here is what the lengths in the data rows are built around; change
    // them together.
    const LYTest::LYBodyLimitServer server(1000, length, chunked);
    QVERIFY(server.isListening());

    Reports reports;
    QPointer<NetworkHelper> request =
        new NetworkHelper(server.urlText("/big"), QString(), record, &reports, QString(), 15000);
    request->excuteGet();
    QTRY_VERIFY_WITH_TIMEOUT(request.isNull(), 15000);
    QCOMPARE(reports.list.size(), 1);
    QCOMPARE(reports.list[0].status, status);
    // A body over the limit is dropped whole, not cut to its first 1000 bytes.
    QCOMPARE(reports.list[0].body, status == NetworkHelper::Finished ? server.body() : QByteArray());
}

LY_TEST_MAIN_CORE(tst_NetworkHelper)
#include "tst_NetworkHelper.moc"
