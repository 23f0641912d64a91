/*
 * Drives an LYCallJS bridge over the bundled page and over pages from a loopback HTTP server, and
 * checks when a script runs, when it is dropped and how text comes back. A test that needs a page
 * builds its own bridge and attaches its signal spies before it returns to the event loop, where
 * load and result signals arrive. waitReady then waits for a good load and the page's "ready"
 * text, so the first result of a script sits at index 1. PageGate holds a page in the loading
 * state while scripts are issued. An echoed marker such as 'done' or 'after' serves as a fence:
 * what should have run before it is already recorded.
 */
#include "LYCallJS.h"
#include "LYFakeHttpServer.h"
#include "LYWebTestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QSignalSpy>
#include <QThreadPool>
#include <QWaitCondition>

#include <memory>

namespace {

// The same page as js/index.html, served over loopback: the channel script
// is taken from the web channel's own resource and placed inline.
QByteArray servedPage()
{
    QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    // The empty array doubles as the failure value, which initTestCase checks before a page is
    // served.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // The page sets cpp before it sends "ready", so a test that has seen that text may use cpp and
    // echo() at once.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>" + f.readAll()
        + "</script><script>"
          "var cpp = null;"
          "new QWebChannel(qt.webChannelTransport, function (channel) {"
          "  cpp = channel.objects.cppObject; cpp.transmitResult('ready'); });"
          "function echo(value) { cpp.transmitResult(value); }"
          "</script></head><body>served</body></html>";
}

// Takes the first argument of each recorded emission, in the order they came, so tests can count
// or look up texts without caring about other arguments.
QStringList texts(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

// One load wait in milliseconds. The never-loading test expects a script to be given up after no
// less than five of them, 5 * 40 = 200 ms.
constexpr int kFastWaitMs = 40;

using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

// With no-store the web engine should not answer a load from its cache, so each load shows up at
// the server.
LYHttpAnswer htmlAnswer(const QByteArray &page)
{
    return LYHttpAnswer::make(200, page, "text/html; charset=utf-8").header("Cache-Control", "no-store");
}

// Keeps the request for one page unanswered until opened: a page that is
// still loading. Other paths (the icon) get 404 at once. The fake server
// answers one request at a time, so nothing else is served while it holds.
// Opens when it goes out of scope, so declare it after the server.
class PageGate
{
public:
    // Locals are destroyed in reverse order, so a gate declared after the server lets a held
    // request go before the server itself is destroyed, even when a check fails and the test
    // returns early.
    ~PageGate() { open(); }
    void open()
    {
        QMutexLocker lock(&m_state->mutex);
        // Set under the mutex, so a handler between its check and its wait cannot miss the
        // wake-up. It never goes back to false: later requests for the page are answered at once.
        m_state->opened = true;
        m_state->cond.wakeAll();
    }
    LYFakeHttpServer::Handler answerWhenOpen(const QByteArray &page,
                                             const QString &path = QStringLiteral("/")) const
    {
        // The handler keeps its own share of the state, not a pointer to the gate, so it stays
        // valid if it is called after the gate is gone.
        std::shared_ptr<State> state = m_state;
        return [state, page, path](const LYHttpRequest &request) {
            if (request.path != path)
                return LYHttpAnswer::make(404, QByteArray());
            QMutexLocker lock(&state->mutex);
            // An absolute deadline, so spurious wake-ups do not lengthen the wait. When the two
            // minutes run out, wait() returns false, the loop ends and the page is served anyway.
            QDeadlineTimer deadline(120000);
            while (!state->opened && state->cond.wait(&state->mutex, deadline)) {
            }
            return htmlAnswer(page);
        };
    }

private:
    struct State
    {
        QMutex mutex;
        QWaitCondition cond;
        bool opened = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The page says "ready" from its own script, which may come before the
// view's load has finished; scripts wait for both.
bool waitReady(const QSignalSpy &results, const QSignalSpy &loaded, int readyCount = 1)
{
    // Counts run from the moment the spies were attached, not from the last call. With readyCount
    // 2, two good loads and two "ready" texts are needed, so a second page is awaited without
    // clearing the spies. Failed loads add nothing.
    const auto ready = [&] {
        int ok = 0;
        for (const QList<QVariant> &args : loaded)
            ok += args.at(0).toBool() ? 1 : 0;
        return ok >= readyCount && texts(results).count(QStringLiteral("ready")) >= readyCount;
    };
    QElapsedTimer clock;
    clock.start();
    // A full event loop between checks: the web engine's work runs on it.
    while (!ready() && clock.elapsed() < 60000)
        QTest::qWait(20);
    // Checked once more after the loop, because the page may have become ready during the last 20
    // ms wait. Callers must test the result, since nothing here fails the test itself.
    return ready();
}

} // namespace

class TestLYCallJS : public QObject
{
    Q_OBJECT
private slots:
    // When initTestCase fails, Qt Test skips the test functions, so a missing resource gives one
    // clear message instead of a row of time-outs.
    void initTestCase()
    {
        QVERIFY2(!servedPage().isEmpty(), "the web channel's script resource is missing");
    }

    void pageResultArrivesAsCallFinished()
    {
        LYCallJS bridge(QStringLiteral("qrc:/js/index.html"));
        QSignalSpy results(&bridge, &LYCallJS::callFinished);
        QSignalSpy loaded(&bridge, &LYCallJS::loadFinished);
        QVERIFY(waitReady(results, loaded));
        QCOMPARE(texts(results), QStringList{QStringLiteral("ready")});
        QCOMPARE(loaded.count(), 1);

        bridge.setLoadWaitMs(kFastWaitMs);
        // Two statements in one text: the value comes back through transmitResult, not as the
        // value of a single expression.
        bridge.runJS(QStringLiteral("cppObject_unused = 1; echo('abc');"));
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 30000);
        QCOMPARE(results.at(1).at(0).toString(), QStringLiteral("abc"));
    }

    // A page that runs sessions marks each text with its session; the mark
    // comes back with the text, and the plain signal stays silent.
    void sessionResultCarriesItsSession()
    {
        LYCallJS bridge(QStringLiteral("qrc:/js/index.html"));
        QSignalSpy results(&bridge, &LYCallJS::callFinished);
        QSignalSpy marked(&bridge, &LYCallJS::sessionResult);
        QSignalSpy loaded(&bridge, &LYCallJS::loadFinished);
        QVERIFY(waitReady(results, loaded));
        bridge.setLoadWaitMs(kFastWaitMs);
        bridge.runJS(QStringLiteral("cpp.transmitSessionResult('abc', 7);"));
        QTRY_COMPARE_WITH_TIMEOUT(marked.count(), 1, 30000);
        QCOMPARE(marked.at(0).at(0).toString(), QStringLiteral("abc"));
        // A JavaScript number is a double, so the mark is compared as one.
        QCOMPARE(marked.at(0).at(1).toDouble(), 7.0);
        QCOMPARE(results.count(), 1); // "ready" only
    }

    void outsideValueReachesPageIntact_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quotes") << QStringLiteral("it's \"quoted\" `tick`");
        QTest::newRow("newlines") << QStringLiteral("line1\nline2\r\nend");
        // In an inline script element this text would end the element and start a new one.
        QTest::newRow("script end tag") << QStringLiteral("</script><script>echo('owned')</script>");
        // Pasted between single quotes, this would close the argument and make a call of its own.
        QTest::newRow("breakout attempt") << QStringLiteral("'); echo('owned'); ('");
        // These are real backslashes followed by letters; the page must not turn them into a
        // newline or the letter A.
        QTest::newRow("backslashes") << QStringLiteral("C:\\path\\n\\u0041");
        // U+2028 and U+2029 count as line ends in JavaScript, and older engines reject them raw
        // inside a string literal.
        QTest::newRow("unicode") << QString::fromUtf8("弹幕 \u2028 sep \u2029 end");
        QTest::newRow("empty") << QString();
    }

    void outsideValueReachesPageIntact()
    {
        QFETCH(QString, value);
        LYCallJS bridge(QStringLiteral("qrc:/js/index.html"));
        bridge.setLoadWaitMs(kFastWaitMs);
        QSignalSpy results(&bridge, &LYCallJS::callFinished);
        QSignalSpy loaded(&bridge, &LYCallJS::loadFinished);
        QVERIFY(waitReady(results, loaded));

        bridge.runJS(LYCallJS::jsCall(QStringLiteral("echo"), QJsonArray{value}));
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 30000);
        QCOMPARE(results.at(1).at(0).toString(), value);
        // Nothing the value carried ran as script.
        bridge.runJS(QStringLiteral("echo('done');"));
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 3, 30000);
        // Had the value run as script, its 'owned' text would be recorded ahead of 'done' and this
        // exact list would not match.
        QCOMPARE(texts(results).mid(1), (QStringList{value, QStringLiteral("done")}));
    }

    void jsCallWritesJsonLiterals()
    {
        QCOMPARE(LYCallJS::jsCall(QStringLiteral("f")), QStringLiteral("f();"));
        QCOMPARE(LYCallJS::jsCall(QStringLiteral("room.start"), QJsonArray{QStringLiteral("a\"b"), 12, true}),
                 QStringLiteral("room.start(\"a\\\"b\",12,true);"));
        QCOMPARE(LYCallJS::jsCall(QStringLiteral("f"), QJsonArray{QStringLiteral("</script>")}),
                 QStringLiteral("f(\"\\u003c/script>\");"));
    }

    void scriptWaitsForSlowPageAndRunsOnce()
    {
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        PageGate gate;
        server.setHandler(gate.answerWhenOpen(servedPage()));
        LYCallJS bridge(server.urlText()); // the real one-second waits
        QSignalSpy results(&bridge, &LYCallJS::callFinished);
        QSignalSpy failed(&bridge, &LYCallJS::callJSFailed);

        // Waits until the server has the request, so the script below is issued while the page is
        // truly loading.
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() >= 1, 60000);
        bridge.runJS(QStringLiteral("echo('once');"));
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(texts(results).contains(QStringLiteral("once")), 30000);
        // A second run of 'once' would be recorded before 'after' arrives, so the count below can
        // be trusted to be final.
        bridge.runJS(QStringLiteral("echo('after');"));
        QTRY_VERIFY_WITH_TIMEOUT(texts(results).contains(QStringLiteral("after")), 30000);
        QCOMPARE(texts(results).count(QStringLiteral("once")), 1);
        QCOMPARE(failed.count(), 0);
    }

    void pageThatNeverLoadsFailsOncePerCall()
    {
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        PageGate gate;
        server.setHandler(gate.answerWhenOpen(servedPage()));
        LYCallJS bridge(server.urlText());
        bridge.setLoadWaitMs(kFastWaitMs);
        QSignalSpy results(&bridge, &LYCallJS::callFinished);
        QSignalSpy failed(&bridge, &LYCallJS::callJSFailed);
        QSignalSpy loaded(&bridge, &LYCallJS::loadFinished);

        QElapsedTimer clock;
        clock.start();
        bridge.runJS(QStringLiteral("window.ran = 'first';"));
        bridge.runJS(QStringLiteral("window.ran = 'second';"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 30000);
        // Only a lower bound: the clock starts before the first call, and each script gets at
        // least five waits before it is dropped.
        QVERIFY(clock.elapsed() >= 5 * kFastWaitMs);
        QCOMPARE(loaded.count(), 0);

        // Once the page does load, the dropped scripts stay dropped.
        gate.open();
        QVERIFY(waitReady(results, loaded));
        // Reads back the variable both dropped scripts would have set. String() turns an unset one
        // into the text "undefined", which can travel as a result.
        bridge.runJS(QStringLiteral("echo(String(window.ran));"));
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 30000);
        QCOMPARE(results.at(1).at(0).toString(), QStringLiteral("undefined"));
        QCOMPARE(failed.count(), 2);
    }

    void neverLoadingPageWithRealWait()
    {
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(LYHttpAnswer::stall());
        LYCallJS bridge(server.urlText());
        QSignalSpy failed(&bridge, &LYCallJS::callJSFailed);
        QElapsedTimer clock;
        clock.start();
        bridge.runJS(QStringLiteral("window.ran = true;"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
        // The same drop with the wait left at its default of a second: five waits make about 5000
        // ms, and the bound leaves 500 ms of slack.
        QVERIFY2(clock.elapsed() >= 4500, qPrintable(QString::number(clock.elapsed())));
    }

    void scriptNeverRunsOnPreviousPageDuringNewLoad()
    {
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        PageGate gate;
        // The gate's handler would give 404 for /a, so that page needs an answer of its own.
        server.setAnswer(QStringLiteral("/a"), htmlAnswer(servedPage()));
        server.setHandler(gate.answerWhenOpen(servedPage(), QStringLiteral("/b")));
        LYCallJS bridge(server.urlText(QStringLiteral("/a")));
        bridge.setLoadWaitMs(kFastWaitMs);
        QSignalSpy results(&bridge, &LYCallJS::callFinished);
        QSignalSpy failed(&bridge, &LYCallJS::callJSFailed);
        QSignalSpy loaded(&bridge, &LYCallJS::loadFinished);
        QVERIFY(waitReady(results, loaded));

        const int before = server.requestCount();
        bridge.load(server.urlText(QStringLiteral("/b")));
        // The first page is still there and its echo() would work, so a bridge that ignored the
        // new load would send 'stale' back.
        bridge.runJS(QStringLiteral("echo('stale');"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() > before, 30000);

        gate.open();
        // The spies still hold the first page's entries, so two of each are needed to know that /b
        // is ready.
        QVERIFY(waitReady(results, loaded, 2));
        bridge.runJS(QStringLiteral("echo('fresh');"));
        QTRY_VERIFY_WITH_TIMEOUT(texts(results).contains(QStringLiteral("fresh")), 30000);
        QVERIFY(!texts(results).contains(QStringLiteral("stale")));
    }

    // The page cannot take the bridge elsewhere: navigation away and new
    // windows are refused, and the page stays ready for scripts.
    void navigationAwayIsRefused()
    {
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setAnswer(QStringLiteral("/a"), htmlAnswer(servedPage()));
        server.setAnswer(QStringLiteral("/away"), htmlAnswer(servedPage()));
        LYCallJS bridge(server.urlText(QStringLiteral("/a")));
        bridge.setLoadWaitMs(kFastWaitMs);
        QSignalSpy results(&bridge, &LYCallJS::callFinished);
        QSignalSpy failed(&bridge, &LYCallJS::callJSFailed);
        QSignalSpy loaded(&bridge, &LYCallJS::loadFinished);
        QVERIFY(waitReady(results, loaded));

        bridge.runJS(QStringLiteral("window.open('%1'); location.href = '%1';").arg(server.urlText(QStringLiteral("/away"))));
        // A fixed wait, since something that must not happen gives no signal to wait for.
        QTest::qWait(1000);
        bridge.runJS(QStringLiteral("echo('still here');"));
        QTRY_VERIFY_WITH_TIMEOUT(texts(results).contains(QStringLiteral("still here")), 30000);
        QCOMPARE(failed.count(), 0);
        // The request log shows that the other page was not even fetched, which a reply from the
        // old page alone would not prove.
        for (const LYHttpRequest &r : server.requests())
            QVERIFY(r.path != QLatin1String("/away"));
    }

    void destroyingBridgeEndsPendingWaits()
    {
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(LYHttpAnswer::stall());
        // Held by pointer so the bridge can be destroyed in mid-test while the server stays up.
        auto bridge = std::make_unique<LYCallJS>(server.urlText());
        bridge->setLoadWaitMs(60000); // would wait five minutes
        bridge->runJS(QStringLiteral("window.ran = true;"));
        bridge->runJS(QStringLiteral("window.ran = true;"));
        QTest::qWait(50); // let the tasks start waiting
        bridge.reset();
        // The pool must drain within 10 s although each wait had minutes left, which shows that
        // destroying the bridge ends the waits.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    }
};

// The test class is declared in a .cpp file, so moc's output has to be included after it; without
// it the class's meta-object code would be missing at link time.
LY_WEB_TEST_MAIN(TestLYCallJS)
#include "tst_LYCallJS.moc"
