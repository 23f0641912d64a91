/*
 * Runs LYCurlSimple's request methods against loopback servers and compares body, curl code,
 * cookie text and error text with what the server sent or held back. Many tests go through run(),
 * which turns an op number into a method call and gathers the results in an Outcome, so one test
 * body covers get and post forms alike. Settings come from outside the client: the proxy from the
 * shared debug.ini object, and time-outs, body limit, CA file and platform host from services.ini
 * in a temporary folder. These must be in place before the request, and cleanup() clears the proxy
 * because it outlives a test.
 */
#include "LYBodyLimitServer.h"
#include "LYCallWatch.h"
#include "LYConfig.h"
#include "LYCurlSimple.h"
#include "LYFakeHttpServer.h"
#include "LYRefusedPort.h"
#include "LYServiceConfig.h"
#include "LYTempAppData.h"
#include "LYTestCa.h"
#include "LYTestMain.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QtConcurrent>

#include <atomic>
#include <cstring>
#include <thread>

using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// The order matters: tests write op >= PostJson to mean "a post, with an error buffer", so the get
// operations must stay in front. Below zero is free for curlSimple in the body limit rows.
enum Op { Get, GetBrowser, GetBytes, PostJson, PostForm, PostPlatform };

// Results copied out of run()'s local buffers, so that get and post calls can be compared in the
// same way.
struct Outcome
{
    QByteArray body;
    CURLcode code = CURLE_OK;
    QByteArray cookies;
    QByteArray error; // the post operations' error buffer
};

// Runs one operation the way its callers do, with a 1024-byte cookie buffer
// and its size.
Outcome run(LYCurlSimple &c, int op, const QString &url, const std::string &cookie = std::string(),
            const std::string &postData = "k=v")
{
    Outcome o;
    char cookies[1024];
    std::memset(cookies, 'X', sizeof cookies); // what a failed call must not leave
    // Terminated by hand, so a buffer the call leaves untouched reads as 1023 X's and does not run
    // past its end when copied below.
    cookies[sizeof cookies - 1] = '\0';
    const std::size_t size = sizeof cookies;
    switch (op) {
    // The get methods return only the body, so the code is taken from lastError() right after the
    // call, before another request can replace it.
    case Get: o.body = c.GetSimple(url, cookie, cookies, size).toUtf8(); o.code = c.lastError(); break;
    case GetBrowser: o.body = c.GetSimpleForBrowser(url, cookie, cookies, size); o.code = c.lastError(); break;
    case GetBytes: o.body = c.GetSimpleForByteArray(url, cookie, cookies, size); o.code = c.lastError(); break;
    default: {
        // Starts empty because the post methods append to what is already there.
        std::string response;
        // Zeroed, so a call that writes no message yields an empty error text.
        char error[CURL_ERROR_SIZE] = {0};
        const std::string u = url.toStdString();
        if (op == PostJson)
            o.code = c.PostJson(u, postData, error, response, cookie, cookies, size);
        else if (op == PostForm)
            o.code = c.PostSimple(u, postData, error, response, cookie, cookies, size);
        else
            o.code = c.PostSimpleWithHeader(u, postData, error, response, cookie, cookies, size);
        o.body = QByteArray::fromStdString(response);
        o.error = error;
    }
    }
    // Copies up to the first NUL, so a buffer the call has emptied becomes an empty array.
    o.cookies = cookies;
    return o;
}

// Shared rows for the tests that must hold for every op. The column is a plain int, which needs no
// metatype of its own, and the row names are the method names, so a failure names the method.
void addOpRows()
{
    QTest::addColumn<int>("op");
    QTest::newRow("GetSimple") << int(Get);
    QTest::newRow("GetSimpleForBrowser") << int(GetBrowser);
    QTest::newRow("GetSimpleForByteArray") << int(GetBytes);
    QTest::newRow("PostJson") << int(PostJson);
    QTest::newRow("PostSimple") << int(PostForm);
    QTest::newRow("PostSimpleWithHeader") << int(PostPlatform);
}

// Builds one option for curlSimple as JSON text. Nothing is escaped, so opt and val must not hold
// quotes or backslashes. The two-argument arg() fills both places in one pass, so a percent sign
// in opt is not taken for a place marker.
QString item(const QString &opt, const QString &val)
{
    return QStringLiteral("{\"opt\": \"%1\", \"val\": \"%2\"}").arg(opt, val);
}

void setProxy(const QString &proxy)
{
    // The library reads the debug.ini it found at load time.
    Rara::debugConfig().setConfigStr(QStringLiteral("ENV"), QStringLiteral("proxy"), proxy);
}

// The QSettings object is local, so its destructor writes the file before this returns and the
// next request can read it. The slash in the key makes caFile an entry of the [TLS] section.
void setCaFile(const LYTest::LYTempAppData &appData, const QString &caFile)
{
    QSettings s(appData.file(QStringLiteral("Deveruv/services.ini")), QSettings::IniFormat);
    s.setValue(QStringLiteral("TLS/caFile"), caFile);
}

} // namespace

class TestLYCurlSimple : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // libcurl takes a proxy from these variables when none is set, which would send the
        // loopback requests elsewhere. HTTP_PROXY is not listed because libcurl reads only the
        // lower-case form for http.
        for (const char *v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(v);
    }
    // Qt Test calls this after each data row as well, and also after a failed one, so a proxy set
    // by one row cannot reach the next.
    void cleanup() { setProxy(QString()); }

    // First requests of the process, on several threads at once.
    void parallelFirstRequests()
    {
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(LYHttpAnswer::make(200, "ok"));
        const QString url = server.urlText(QStringLiteral("/p"));
        QList<QFuture<QString>> runs;
        // Each task has a client of its own, so what the threads share is the process-wide state
        // and not one object.
        for (int i = 0; i < 4; ++i)
            runs << QtConcurrent::run([url] { return LYCurlSimple().GetSimple(url, std::string(), nullptr); });
        // result() blocks until its task is done, so the request count below is final.
        for (auto &f : runs)
            QCOMPARE(f.result(), QStringLiteral("ok"));
        QCOMPARE(server.requestCount(), 4);
    }

    void cookiesSetByResponse_data() { addOpRows(); }
    void cookiesSetByResponse()
    {
        QFETCH(int, op);
        LYTest::LYTempAppData appData; // huomao.web at its default
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setAnswer(QStringLiteral("/two"), LYHttpAnswer::make(200, "body").cookie("a=1; Path=/").cookie("b=2"));
        server.setAnswer(QStringLiteral("/none"), LYHttpAnswer::make(200, "body"));
        LYCurlSimple c;

        const Outcome two = run(c, op, server.urlText(QStringLiteral("/two")), "sent=1");
        QCOMPARE(two.code, CURLE_OK);
        QCOMPARE(two.body, QByteArray("body"));
        // Every line ends in ';', so two cookies split into three parts, the last one empty.
        const QList<QByteArray> lines = two.cookies.split(';');
        QCOMPARE(lines.size(), 3); // each cookie line followed by ';'
        QCOMPARE(lines[2], QByteArray());
        // Collected by name, so the test does not depend on the order in which the two cookies are
        // listed.
        QMap<QByteArray, QByteArray> seen;
        for (int i = 0; i < 2; ++i) {
            // libcurl lists cookies in the Netscape file format, seven fields split by tabs:
            // domain, subdomain flag, path, secure flag, expiry, name and value. Name and value
            // are therefore fields 5 and 6.
            const QList<QByteArray> fields = lines[i].split('\t');
            QCOMPARE(fields.size(), 7);
            // libcurl files them under the Host header sent
            QCOMPARE(fields[0], op == PostPlatform ? QByteArray("www.huomao.com") : QByteArray("127.0.0.1"));
            seen.insert(fields[5], fields[6]);
        }
        QCOMPARE(seen, (QMap<QByteArray, QByteArray>{{"a", "1"}, {"b", "2"}})); // not the cookie sent
        QCOMPARE(server.lastRequest().cookies, (QMap<QString, QString>{{QStringLiteral("sent"), QStringLiteral("1")}}));

        // The same client is used again, so this also shows that neither the cookies it received
        // nor the one it sent carry over to its next request.
        const Outcome none = run(c, op, server.urlText(QStringLiteral("/none")));
        QCOMPARE(none.code, CURLE_OK);
        QCOMPARE(none.cookies, QByteArray());
        QVERIFY(!server.lastRequest().hasHeader("Cookie"));
    }

    void headersPerOperation_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value"); // empty: no such header
        QTest::newRow("get: no agent") << int(Get) << QByteArray("GET") << QByteArray("User-Agent") << QByteArray();
        QTest::newRow("bytes: no agent") << int(GetBytes) << QByteArray("GET") << QByteArray("User-Agent") << QByteArray();
        QTest::newRow("browser: requested-with") << int(GetBrowser) << QByteArray("GET") << QByteArray("x-requested-with")
                                                 << QByteArray("Keep-Alive");
        QTest::newRow("browser: cache") << int(GetBrowser) << QByteArray("GET") << QByteArray("Cache-Control")
                                        << QByteArray("no-cache");
        QTest::newRow("json: type") << int(PostJson) << QByteArray("POST") << QByteArray("Content-Type")
                                    << QByteArray("application/octet-stream");
        QTest::newRow("json: encoding") << int(PostJson) << QByteArray("POST") << QByteArray("Accept-Encoding")
                                        << QByteArray("gzip, deflate");
        QTest::newRow("json: no agent") << int(PostJson) << QByteArray("POST") << QByteArray("User-Agent") << QByteArray();
        QTest::newRow("form: type") << int(PostForm) << QByteArray("POST") << QByteArray("Content-Type")
                                    << QByteArray("application/x-www-form-urlencoded");
        QTest::newRow("form: no agent") << int(PostForm) << QByteArray("POST") << QByteArray("User-Agent") << QByteArray();
        QTest::newRow("platform: host") << int(PostPlatform) << QByteArray("POST") << QByteArray("Host")
                                        << QByteArray("h.test:8443");
        QTest::newRow("platform: origin") << int(PostPlatform) << QByteArray("POST") << QByteArray("Origin")
                                          << QByteArray("https://h.test:8443");
        QTest::newRow("platform: referer") << int(PostPlatform) << QByteArray("POST") << QByteArray("Referer")
                                           << QByteArray("https://h.test:8443/myroom/roominfo");
        QTest::newRow("platform: requested-with") << int(PostPlatform) << QByteArray("POST")
                                                  << QByteArray("X-Requested-With") << QByteArray("XMLHttpRequest");
    }
    void headersPerOperation()
    {
        QFETCH(int, op);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        LYTest::LYTempAppData appData;
        appData.writeServices({{QStringLiteral("huomao.web"), QStringLiteral("https://h.test:8443")}});
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(LYHttpAnswer::make(200, "ok"));
        LYCurlSimple c;
        QCOMPARE(run(c, op, server.urlText(QStringLiteral("/x")), std::string(), "a=1&b=2").code, CURLE_OK);
        const LYHttpRequest r = server.lastRequest();
        QCOMPARE(r.method, method);
        QCOMPARE(r.header(name), value);
        // An exact count also catches a header sent twice, as when a custom one goes out beside
        // libcurl's own.
        QCOMPARE(r.headerCount(name), value.isEmpty() ? 0 : 1);
        // The posted text must arrive byte for byte: '=' and '&' are not encoded again.
        if (method == "POST")
            QCOMPARE(r.body, QByteArray("a=1&b=2"));
    }

    void platformHeadersNeedTheHost()
    {
        LYTest::LYTempAppData appData;
        // An empty entry leaves no host to build the headers from. The call must then fail before
        // it connects, which the request count of 0 shows, and name the missing setting in the
        // caller's error buffer.
        appData.writeServices({{QStringLiteral("huomao.web"), QString()}});
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        LYCurlSimple c;
        const Outcome o = run(c, PostPlatform, server.urlText());
        QCOMPARE(o.code, CURLE_FAILED_INIT);
        QVERIFY(o.error.contains("huomao.web"));
        QCOMPARE(server.requestCount(), 0);
    }

    void proxyFromDebugIni_data() { addOpRows(); }
    void proxyFromDebugIni()
    {
        QFETCH(int, op);
        LYFakeHttpServer origin, proxy;
        QVERIFY(origin.listen());
        QVERIFY(proxy.listen());
        // The two bodies differ, so the answer alone tells which server was reached.
        origin.setDefaultAnswer(LYHttpAnswer::make(200, "direct"));
        proxy.setDefaultAnswer(LYHttpAnswer::make(200, "proxied"));
        const QString url = origin.urlText(QStringLiteral("/p?q=1"));
        LYCurlSimple c;

        setProxy(proxy.urlText(QString()));
        QCOMPARE(run(c, op, url).body, QByteArray("proxied"));
        QCOMPARE(proxy.requestCount(), 1);
        QCOMPARE(proxy.lastRequest().target, url.toUtf8()); // absolute form: it is asked as a proxy
        QCOMPARE(origin.requestCount(), 0);

        // The same client must notice the change on its next request, so the proxy cannot be
        // something it read once and kept.
        setProxy(QString());
        QCOMPARE(run(c, op, url).body, QByteArray("direct"));
        QCOMPARE(origin.requestCount(), 1);
        QCOMPARE(proxy.requestCount(), 1);
    }

    void redirectIsNotFollowed()
    {
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setAnswer(QStringLiteral("/from"), LYHttpAnswer::make(302, "moved").header("Location", "/to"));
        server.setAnswer(QStringLiteral("/to"), LYHttpAnswer::make(200, "target"));
        LYCurlSimple c;
        // A redirect is a finished transfer like any other: its own body comes back with CURLE_OK,
        // and the single request shows that /to was never asked for.
        QCOMPARE(c.GetSimple(server.urlText(QStringLiteral("/from")), std::string(), nullptr), QStringLiteral("moved"));
        QCOMPARE(c.lastError(), CURLE_OK);
        QCOMPARE(server.requestCount(), 1);
    }

    void nulInBody()
    {
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        // The length is given because a QByteArray made from the bare literal would stop at the
        // NUL after "ab".
        const QByteArray body("ab\0cd", 5);
        server.setDefaultAnswer(LYHttpAnswer::make(200, body, "application/octet-stream"));
        LYCurlSimple c;
        // Methods that return text cut the body at its first NUL, while those that return bytes
        // keep all five. Binary content therefore has to be fetched with the byte methods.
        QCOMPARE(c.GetSimple(server.urlText(), std::string(), nullptr), QStringLiteral("ab"));
        QCOMPARE(c.GetSimpleForByteArray(server.urlText(), std::string(), nullptr), body);
        QCOMPARE(c.GetSimpleForBrowser(server.urlText(), std::string(), nullptr), body);
        QCOMPARE(c.curlSimple({item(QStringLiteral("OPT_URL"), server.urlText())}), QStringLiteral("ab"));
    }

    void postAppendsToResponse()
    {
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(LYHttpAnswer::make(200, "new"));
        LYCurlSimple c;
        // The text already present shows that a post appends: "old;" grows to "old;new" and then
        // "old;newnew". A caller that reuses its string must clear it first.
        std::string response = "old;";
        char error[CURL_ERROR_SIZE] = {0};
        QCOMPARE(c.PostSimple(server.urlText().toStdString(), "x=1", error, response, std::string(), nullptr), CURLE_OK);
        QCOMPARE(response, std::string("old;new"));
        // Also shows that a null error buffer is accepted.
        QCOMPARE(c.PostSimple(server.urlText().toStdString(), "x=1", nullptr, response, std::string(), nullptr), CURLE_OK);
        QCOMPARE(response, std::string("old;newnew"));
    }

    void unreachableHost_data() { addOpRows(); }
    void unreachableHost()
    {
        QFETCH(int, op);
        LYCurlSimple c;
        const LYTest::LYRefusedPort dead;
        QVERIFY(dead.port());
        const Outcome o = run(c, op, QStringLiteral("http://127.0.0.1:%1/").arg(dead.port()));
        QCOMPARE(o.code, CURLE_COULDNT_CONNECT);
        QCOMPARE(c.lastError(), CURLE_COULDNT_CONNECT);
        QVERIFY(!c.lastErrorString().isEmpty());
        QCOMPARE(o.body, QByteArray());
        QCOMPARE(o.cookies, QByteArray()); // emptied, not left as it was
        if (op >= PostJson)
            QVERIFY(!o.error.isEmpty());
    }

    // A transfer that does not end well hands back no body at all.
    void failedTransferGivesNoBody_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::addColumn<int>("code");
        // 40 bytes in pieces of 4 make ten pieces, about 1000 ms at 100 ms each. That is past the
        // 500 ms limit set below although data keeps arriving, so only a limit on the whole
        // transfer ends it.
        LYHttpAnswer slow = LYHttpAnswer::make(200, QByteArray(40, 'x'));
        slow.pieceSize = 4;
        slow.pieceDelayMs = 100;
        // Announces 100 bytes, sends the 9 of "only part" and closes, which libcurl reports as a
        // partial file.
        LYHttpAnswer shortBody = LYHttpAnswer::make(200, "only part").header("Content-Length", "100");
        shortBody.closeAfter = true;
        QTest::newRow("stalled") << LYHttpAnswer::stall() << int(CURLE_OPERATION_TIMEDOUT);
        QTest::newRow("slow body") << slow << int(CURLE_OPERATION_TIMEDOUT);
        QTest::newRow("short body") << shortBody << int(CURLE_PARTIAL_FILE);
        // The connection ends before a single byte of an answer, which has a code of its own.
        QTest::newRow("closed") << LYHttpAnswer::close() << int(CURLE_GOT_NOTHING);
    }
    void failedTransferGivesNoBody()
    {
        QFETCH(LYHttpAnswer, answer);
        QFETCH(int, code);
        LYTest::LYTempAppData appData;
        // A short total time-out, so the stalled and slow rows end in half a second.
        appData.writeServices({}, {{QStringLiteral("http.totalTimeoutMs"), 500}});
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(answer);
        LYCurlSimple c;
        QCOMPARE(c.GetSimpleForByteArray(server.urlText(), std::string(), nullptr), QByteArray());
        QCOMPARE(int(c.lastError()), code);
        QCOMPARE(c.curlSimple({item(QStringLiteral("OPT_URL"), server.urlText())}), QString());
        QCOMPARE(int(c.lastError()), code);
        std::string response = "kept";
        // In the slow and short rows some bytes do arrive, yet the caller's string is unchanged: a
        // post appends only once the transfer has ended well.
        QCOMPARE(int(c.PostSimple(server.urlText().toStdString(), "x", nullptr, response, std::string(), nullptr)), code);
        QCOMPARE(response, std::string("kept"));
    }

    // A caller's own limits end a request the server never answers, long
    // before services.ini's time-outs: its total time-out, or its abort check.
    void callerLimitsEndAStalledRequest_data() { addOpRows(); }
    void callerLimitsEndAStalledRequest()
    {
        QFETCH(int, op);
        // services.ini's time-out outlasts the watch's limit: a request that
        // only it ended shows.
        LYTest::LYTempAppData appData;
        appData.writeServices({}, {{QStringLiteral("http.totalTimeoutMs"), LYTest::LYCallWatch::kOutlastsMs}});
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(LYHttpAnswer::stall());
        QElapsedTimer t;
        {
            LYCurlSimple c;
            // Less than services.ini's limit, so an end near 300 ms can only come from the
            // client's own setting.
            c.setTotalTimeoutMs(300);
            t.start();
            Outcome o;
            QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { o = run(c, op, server.urlText()); }),
                     "the caller's time-out did not end the request");
            QCOMPARE(int(o.code), int(CURLE_OPERATION_TIMEDOUT));
            // Never sooner (a lower bound only, which a loaded machine cannot break).
            QVERIFY2(t.elapsed() >= 250, qPrintable(QString::number(t.elapsed())));
            QVERIFY(o.body.isEmpty());
        }
        {
            // A fresh client, so the time-out set on the first one cannot be what ends this
            // request.
            LYCurlSimple c;
            t.start();
            // Says no for the first 300 ms, so the request is under way when the answer changes.
            // The check refers to t, which outlives the client.
            c.setAbortCheck([&t] { return t.elapsed() > 300; });
            // Its code says the abort check ended it, not a time-out.
            const Outcome o = run(c, op, server.urlText());
            QCOMPARE(int(o.code), int(CURLE_ABORTED_BY_CALLBACK));
            QVERIFY(o.body.isEmpty());
        }
    }

    // A thread's abort check ends every request made on that thread, whoever
    // made the client, once it says so, long before the request's time-out;
    // a cleared one asks nothing any more.
    void threadAbortCheckEndsAStalledRequestAtOnce_data() { addOpRows(); }
    void threadAbortCheckEndsAStalledRequestAtOnce()
    {
        QFETCH(int, op);
        LYTest::LYTempAppData appData; // services.ini's limits: 60 s
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(LYHttpAnswer::stall());
        server.setAnswer(QStringLiteral("/answered"), LYHttpAnswer::make(200, "ok"));
        // Written by the test's thread and read by the abort check on the worker, hence atomic.
        std::atomic<bool> stop{false};
        Outcome stalled;
        Outcome afterwards;
        std::thread worker([&] {
            // The check belongs to the calling thread, so it has to be set inside the worker. The
            // client made next is told nothing about it.
            LYCurlSimple::setThreadAbortCheck([&stop] { return stop.load(); });
            LYCurlSimple c;
            stalled = run(c, op, server.urlText());
            // Cleared while stop is still true: if the old check were still asked, the next
            // request would be aborted instead of answered.
            LYCurlSimple::setThreadAbortCheck(nullptr);
            afterwards = run(c, op, server.urlText(QStringLiteral("/answered")));
        });
        // Waits until the stalled request has reached the server, so the stop hits a transfer in
        // progress and not one yet to begin.
        QTRY_COMPARE(server.requestCount(), 1);
        stop = true;
        // The next request comes while the stalled one's time-out (60 s)
        // is far off, and its code says the abort check ended it.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 2, 10000);
        // The two outcomes are plain objects written by the worker; only after join() may this
        // thread read them.
        worker.join();
        QCOMPARE(int(stalled.code), int(CURLE_ABORTED_BY_CALLBACK));
        QVERIFY(stalled.body.isEmpty());
        QCOMPARE(int(afterwards.code), int(CURLE_OK));
        QCOMPARE(afterwards.body, QByteArray("ok"));
    }

    // Bodies are bounded by services.ini's http.maxBodyBytes, whether the
    // server announces their length or streams them in chunks.
    void bodyLimit_data()
    {
        QTest::addColumn<int>("op"); // -1: curlSimple
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("served");
        const QList<QPair<const char *, int>> ops{{"GetSimple", Get},   {"GetSimpleForBrowser", GetBrowser},
                                                  {"GetSimpleForByteArray", GetBytes}, {"PostJson", PostJson},
                                                  {"PostSimple", PostForm}, {"PostSimpleWithHeader", PostPlatform},
                                                  {"curlSimple", -1}};
        // Seven operations, two ways of sending and three lengths make 42 rows. The limit itself
        // is still allowed: 999 and 1000 bytes pass, 1001 fails.
        for (const auto &op : ops) {
            for (const bool chunked : {false, true}) {
                const QByteArray how = chunked ? ", chunked" : ", announced";
                QTest::newRow(op.first + how + ", just under") << op.second << 1000 << 999 << chunked << true;
                QTest::newRow(op.first + how + ", at the limit") << op.second << 1000 << 1000 << chunked << true;
                QTest::newRow(op.first + how + ", just over") << op.second << 1000 << 1001 << chunked << false;
            }
        }
        // Neither 0 nor a negative number means "no body" or "no limit" here; both fall back to a
        // default that is large enough for 5000 bytes.
        QTest::newRow("0 takes the default") << int(Get) << 0 << 5000 << true << true;
        QTest::newRow("negative takes the default") << int(Get) << -1 << 5000 << false << true;
    }
    void bodyLimit()
    {
        QFETCH(int, op);
        QFETCH(int, limit);
        QFETCH(int, length);
        QFETCH(bool, chunked);
        QFETCH(bool, served);
        const LYTest::LYBodyLimitServer server(limit, length, chunked);
        QVERIFY(server.isListening());
        const QByteArray body = server.body();
        LYCurlSimple c;
        QByteArray got;
        QByteArray error;
        // curlSimple takes a list of options and has no cookie or error buffer, so it cannot go
        // through run().
        if (op < 0) {
            got = c.curlSimple({item(QStringLiteral("OPT_URL"), server.urlText())}).toUtf8();
        } else {
            const Outcome o = run(c, op, server.urlText());
            got = o.body;
            error = o.error;
            // Matters for the posts, whose returned code must agree with lastError(); for the gets
            // run() has already read lastError().
            QCOMPARE(o.code, c.lastError());
        }
        if (served) {
            QCOMPARE(c.lastError(), CURLE_OK);
            QCOMPARE(got, body);
        } else {
            QCOMPARE(c.lastError(), CURLE_FILESIZE_EXCEEDED);
            QVERIFY2(c.lastErrorString().contains(QLatin1String("http.maxBodyBytes")), qPrintable(c.lastErrorString()));
            // An oversized body is dropped whole, so the caller does not get its first 1000 bytes.
            QCOMPARE(got, QByteArray());
            if (op >= PostJson)
                QVERIFY(error.contains("http.maxBodyBytes"));
        }
    }

    // The cookie text and its terminator land whole in the caller's buffer,
    // or the request fails with the buffer empty: a cut cookie would pass
    // for a valid one. Without a size the smallest callers' buffer is assumed.
    void cookieTextMustFit_data()
    {
        QTest::addColumn<int>("size");        // -1: no size given
        QTest::addColumn<int>("valueLength"); // -1: no cookie set
        QTest::addColumn<bool>("fits");
        // A cookie line is 31 bytes and the value: "127.0.0.1\tFALSE\t/\tFALSE\t0\tbig\t<value>;".
        QTest::newRow("default size, exactly full") << -1 << 224 << true;
        QTest::newRow("default size, one byte over") << -1 << 225 << false;
        // The same sum for the larger buffer: 31 + 992 + 1 = 1024.
        QTest::newRow("callers' 1024") << 1024 << 992 << true;
        QTest::newRow("1024, one byte over") << 1024 << 993 << false;
        // Needs 31 + 1 + 1 = 33 bytes, so even the shortest value is too long for 16.
        QTest::newRow("small buffer") << 16 << 1 << false;
        // Without cookies only the terminator is written, and one byte is enough for that.
        QTest::newRow("one byte, no cookies") << 1 << -1 << true;
        // With size 0 not even the terminator fits, so the request fails although no cookie was
        // set.
        QTest::newRow("no room for the terminator") << 0 << -1 << false;
    }
    void cookieTextMustFit()
    {
        QFETCH(int, size);
        QFETCH(int, valueLength);
        QFETCH(bool, fits);
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        LYHttpAnswer answer = LYHttpAnswer::make(200, "ok");
        if (valueLength >= 0)
            answer.cookie("big=" + QByteArray(valueLength, 'v'));
        server.setDefaultAnswer(answer);
        // The exact text expected when it fits: domain, flags, path, expiry, name and value split
        // by tabs, then ';'.
        const QByteArray text =
            valueLength < 0 ? QByteArray() : "127.0.0.1\tFALSE\t/\tFALSE\t0\tbig\t" + QByteArray(valueLength, 'v') + ';';
        const std::size_t given = size < 0 ? LYCurlSimple::kDefaultCookiesOutSize : std::size_t(size);
        LYCurlSimple c;

        for (const bool post : {false, true}) {
            // Eight guard bytes follow the size the client is told about; they must still be '#'
            // after the call, whether it succeeded or not.
            QByteArray buffer(int(given) + 8, '#'); // the tail shows any write past the size
            std::string response = "kept";
            char error[CURL_ERROR_SIZE] = {0};
            CURLcode code;
            QString body;
            if (post) {
                // Without a size the shorter call is used, so the default argument itself is
                // tested and not just the constant behind it.
                code = size < 0 ? c.PostSimple(server.urlText().toStdString(), "x=1", error, response, std::string(),
                                               buffer.data())
                                : c.PostSimple(server.urlText().toStdString(), "x=1", error, response, std::string(),
                                               buffer.data(), given);
                // Drops the four letters of "kept", leaving what the post appended: "ok" on
                // success, nothing on failure.
                body = QString::fromStdString(response.substr(4));
            } else {
                body = size < 0 ? c.GetSimple(server.urlText(), std::string(), buffer.data())
                                : c.GetSimple(server.urlText(), std::string(), buffer.data(), given);
                code = c.lastError();
            }
            QCOMPARE(buffer.mid(int(given)), QByteArray(8, '#'));
            if (fits) {
                QCOMPARE(code, CURLE_OK);
                QCOMPARE(body, QStringLiteral("ok"));
                // Reading from the raw pointer stops at the terminator, so the '#' filling behind
                // it is left out of the comparison.
                QCOMPARE(QByteArray(buffer.constData()), text);
            } else {
                QCOMPARE(code, CURLE_WRITE_ERROR);
                QCOMPARE(c.lastError(), CURLE_WRITE_ERROR);
                QVERIFY(c.lastErrorString().contains(QLatin1String("cookie")));
                QCOMPARE(body, QString());
                QCOMPARE(response, std::string("kept"));
                // With size 0 the first byte already belongs to the guard checked above, so it
                // must not be cleared.
                if (given > 0)
                    QCOMPARE(buffer.at(0), '\0');
                if (post)
                    QVERIFY(QByteArray(error).contains("cookie"));
            }
        }
    }

    void curlSimpleItems()
    {
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(LYHttpAnswer::make(200, "answer").cookie("set=1"));
        LYCurlSimple c;
        // Items that cannot be used are skipped one by one without failing the request: an unknown
        // name, text that is not JSON, an object without "opt", and options that do not take text.
        // For a repeated option the later item wins, so only /second is asked for. Setting the
        // post fields is what makes the request a POST.
        const QString answer = c.curlSimple({
            item(QStringLiteral("OPT_URL"), server.urlText(QStringLiteral("/first"))),
            item(QStringLiteral("OPT_NO_SUCH_OPTION"), QStringLiteral("x")),
            QStringLiteral("not json"),
            QStringLiteral("{\"val\": \"no opt\"}"),
            item(QStringLiteral("OPT_TIMEOUT"), QStringLiteral("1")), // takes a number: skipped
            item(QStringLiteral("OPT_HTTPHEADER"), QStringLiteral("X: y")), // takes a list: skipped
            item(QStringLiteral("OPT_USERAGENT"), QStringLiteral("agent/1")),
            item(QStringLiteral("OPT_COOKIE"), QStringLiteral("c=3")),
            item(QStringLiteral("OPT_POSTFIELDS"), QStringLiteral("p=1&q=2")),
            item(QStringLiteral("OPT_URL"), server.urlText(QStringLiteral("/second"))),
        });
        QCOMPARE(answer, QStringLiteral("answer"));
        QCOMPARE(c.lastError(), CURLE_OK);
        QCOMPARE(server.requestCount(), 1);
        const LYHttpRequest r = server.lastRequest();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/second"));
        QCOMPARE(r.body, QByteArray("p=1&q=2"));
        QCOMPARE(r.header("User-Agent"), QByteArray("agent/1"));
        QCOMPARE(r.header("Cookie"), QByteArray("c=3"));
        QVERIFY(!r.hasHeader("X"));

        // The client has just made a good request, so this also shows that its URL is not kept:
        // with no items the call fails and the server sees nothing new.
        QCOMPARE(c.curlSimple({}), QString()); // no URL
        QVERIFY(c.lastError() != CURLE_OK);
        QCOMPARE(server.requestCount(), 1);
    }

    // A few names of the table, seen by their effect on the request.
    void curlSimpleTextOptions_data()
    {
        QTest::addColumn<QString>("opt");
        QTest::addColumn<QString>("val");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("referer") << "OPT_REFERER" << "http://r.test/" << QByteArray("Referer") << QByteArray("http://r.test/");
        // libcurl puts "bytes=" in front of the range it is given.
        QTest::newRow("range") << "OPT_RANGE" << "5-" << QByteArray("Range") << QByteArray("bytes=5-");
        // Basic authentication sends the pair in Base64, and "u:p" becomes "dTpw".
        QTest::newRow("user") << "OPT_USERPWD" << "u:p" << QByteArray("Authorization") << QByteArray("Basic dTpw");
        // An empty header name tells the test to compare the request's method instead.
        QTest::newRow("method") << "OPT_CUSTOMREQUEST" << "PATCH" << QByteArray() << QByteArray("PATCH");
    }
    void curlSimpleTextOptions()
    {
        QFETCH(QString, opt);
        QFETCH(QString, val);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, expected);
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(LYHttpAnswer::make(200, "ok"));
        LYCurlSimple c;
        QCOMPARE(c.curlSimple({item(QStringLiteral("OPT_URL"), server.urlText()), item(opt, val)}), QStringLiteral("ok"));
        const LYHttpRequest r = server.lastRequest();
        QCOMPARE(header.isEmpty() ? r.method : r.header(header), expected);
    }

    // An item's proxy wins over debug.ini's.
    void curlSimpleProxyItem()
    {
        LYFakeHttpServer proxy;
        QVERIFY(proxy.listen());
        proxy.setDefaultAnswer(LYHttpAnswer::make(200, "proxied"));
        // Both ends are dead, so "proxied" can only come from the live proxy named in the item,
        // not from debug.ini's proxy and not from the origin.
        const LYTest::LYRefusedPort deadProxy, deadOrigin;
        QVERIFY(deadProxy.port() && deadOrigin.port());
        setProxy(QStringLiteral("http://127.0.0.1:%1").arg(deadProxy.port()));
        LYCurlSimple c;
        const QString url = QStringLiteral("http://127.0.0.1:%1/p").arg(deadOrigin.port());
        // Without the item the request goes to debug.ini's dead proxy and fails, which shows that
        // the setting was in force before the item replaced it.
        QCOMPARE(c.curlSimple({item(QStringLiteral("OPT_URL"), url)}), QString());
        QCOMPARE(c.lastError(), CURLE_COULDNT_CONNECT);
        QCOMPARE(c.curlSimple({item(QStringLiteral("OPT_URL"), url), item(QStringLiteral("OPT_PROXY"), proxy.urlText(QString()))}),
                 QStringLiteral("proxied"));
        QCOMPARE(proxy.lastRequest().target, url.toUtf8());
    }

    void https_data()
    {
        QTest::addColumn<bool>("untrustedServer");
        QTest::addColumn<bool>("trustTestCa");
        QTest::addColumn<bool>("served");
        QTest::newRow("test CA trusted") << false << true << true;
        QTest::newRow("test CA not trusted") << false << false << false;
        // The test CA is trusted in this row, so the refusal is due to the server's certificate
        // and not to a missing CA file.
        QTest::newRow("self-signed server") << true << true << false;
    }
    void https()
    {
        QFETCH(bool, untrustedServer);
        QFETCH(bool, trustTestCa);
        QFETCH(bool, served);
        LYTest::LYTestCa ca;
        QVERIFY2(ca.isValid(), qPrintable(ca.errorString()));
        LYTest::LYTempAppData appData;
        if (trustTestCa)
            setCaFile(appData, ca.caCertPath());
        LYFakeHttpServer server;
        QVERIFY(untrustedServer ? server.listenTls(ca.untrustedCertificate(), ca.untrustedKey())
                                : server.listenTls(ca.serverCertificate(), ca.serverKey()));
        // Marked Secure, so the cookie list also shows that such a cookie is kept when it comes
        // over TLS.
        server.setDefaultAnswer(LYHttpAnswer::make(200, "over tls").cookie("s=1; Secure"));
        LYCurlSimple c;
        const Outcome o = run(c, GetBytes, server.urlText(QStringLiteral("/t")));
        QCOMPARE(o.code, served ? CURLE_OK : CURLE_PEER_FAILED_VERIFICATION);
        QCOMPARE(o.body, served ? QByteArray("over tls") : QByteArray());
        // The certificate is checked during the handshake, so a refused server never sees a
        // request, and the path and cookies are not sent to it.
        QCOMPARE(server.requestCount(), served ? 1 : 0);
        if (served)
            QVERIFY(o.cookies.contains("\ts\t1"));
    }

    void onlyHttpAndHttps_data()
    {
        QTest::addColumn<QString>("url");
        // The only row without a place for the port; the test fills it in only where there is one.
        QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
        // This row and those after it point at the live server's port, so an attempt to connect
        // would be counted there.
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1:%1/");
        QTest::newRow("dict") << QStringLiteral("dict://127.0.0.1:%1/d");
        QTest::newRow("gopher") << QStringLiteral("gopher://127.0.0.1:%1/");
    }
    void onlyHttpAndHttps()
    {
        QFETCH(QString, url);
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        if (url.contains(QLatin1String("%1")))
            url = url.arg(server.port());
        LYCurlSimple c;
        QCOMPARE(run(c, Get, url).code, CURLE_UNSUPPORTED_PROTOCOL);
        QCOMPARE(c.curlSimple({item(QStringLiteral("OPT_URL"), url)}), QString());
        QCOMPARE(c.lastError(), CURLE_UNSUPPORTED_PROTOCOL);
        // Connections are counted and not requests: a refused scheme must fail before any
        // connection is made.
        QCOMPARE(server.connectionCount(), 0);
    }
};

LY_TEST_MAIN_CORE(TestLYCurlSimple)
#include "tst_LYCurlSimple.moc"
