#include "LYCallJS.h"
#include "LYLoopbackPageServer.h"
#include "LYWebTestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QThreadPool>

#include <memory>

namespace {

// The same page as js/index.html, served over loopback: the channel script
// is taken from the web channel's own resource and placed inline.
QByteArray servedPage()
{
    QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>" + f.readAll()
        + "</script><script>"
          "var cpp = null;"
          "new QWebChannel(qt.webChannelTransport, function (channel) {"
          "  cpp = channel.objects.cppObject; cpp.transmitResult('ready'); });"
          "function echo(value) { cpp.transmitResult(value); }"
          "</script></head><body>served</body></html>";
}

QStringList texts(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

constexpr int kFastWaitMs = 40;

// The page says "ready" from its own script, which may come before the
// view's load has finished; scripts wait for both.
bool waitReady(const QSignalSpy &results, const QSignalSpy &loaded, int readyCount = 1)
{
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
    return ready();
}

} // namespace

class TestLYCallJS : public QObject
{
    Q_OBJECT
private slots:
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
        bridge.runJS(QStringLiteral("cppObject_unused = 1; echo('abc');"));
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 30000);
        QCOMPARE(results.at(1).at(0).toString(), QStringLiteral("abc"));
    }

    void outsideValueReachesPageIntact_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quotes") << QStringLiteral("it's \"quoted\" `tick`");
        QTest::newRow("newlines") << QStringLiteral("line1\nline2\r\nend");
        QTest::newRow("script end tag") << QStringLiteral("</script><script>echo('owned')</script>");
        QTest::newRow("breakout attempt") << QStringLiteral("'); echo('owned'); ('");
        QTest::newRow("backslashes") << QStringLiteral("C:\\path\\n\\u0041");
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
        LYTest::LYLoopbackPageServer server;
        QVERIFY(server.listen());
        server.setPage(servedPage());
        server.hold();
        LYCallJS bridge(server.url()); // the real one-second waits
        QSignalSpy results(&bridge, &LYCallJS::callFinished);
        QSignalSpy failed(&bridge, &LYCallJS::callJSFailed);

        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() >= 1, 60000);
        bridge.runJS(QStringLiteral("echo('once');"));
        server.release();
        QTRY_VERIFY_WITH_TIMEOUT(texts(results).contains(QStringLiteral("once")), 30000);
        bridge.runJS(QStringLiteral("echo('after');"));
        QTRY_VERIFY_WITH_TIMEOUT(texts(results).contains(QStringLiteral("after")), 30000);
        QCOMPARE(texts(results).count(QStringLiteral("once")), 1);
        QCOMPARE(failed.count(), 0);
    }

    void pageThatNeverLoadsFailsOncePerCall()
    {
        LYTest::LYLoopbackPageServer server;
        QVERIFY(server.listen());
        server.setPage(servedPage());
        server.hold();
        LYCallJS bridge(server.url());
        bridge.setLoadWaitMs(kFastWaitMs);
        QSignalSpy results(&bridge, &LYCallJS::callFinished);
        QSignalSpy failed(&bridge, &LYCallJS::callJSFailed);
        QSignalSpy loaded(&bridge, &LYCallJS::loadFinished);

        QElapsedTimer clock;
        clock.start();
        bridge.runJS(QStringLiteral("window.ran = 'first';"));
        bridge.runJS(QStringLiteral("window.ran = 'second';"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 30000);
        QVERIFY(clock.elapsed() >= 5 * kFastWaitMs);
        QCOMPARE(loaded.count(), 0);

        // Once the page does load, the dropped scripts stay dropped.
        server.release();
        QVERIFY(waitReady(results, loaded));
        bridge.runJS(QStringLiteral("echo(String(window.ran));"));
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 30000);
        QCOMPARE(results.at(1).at(0).toString(), QStringLiteral("undefined"));
        QCOMPARE(failed.count(), 2);
    }

    void neverLoadingPageWithRealWait()
    {
        LYTest::LYLoopbackPageServer server;
        QVERIFY(server.listen());
        server.hold();
        LYCallJS bridge(server.url());
        QSignalSpy failed(&bridge, &LYCallJS::callJSFailed);
        QElapsedTimer clock;
        clock.start();
        bridge.runJS(QStringLiteral("window.ran = true;"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
        QVERIFY2(clock.elapsed() >= 4500, qPrintable(QString::number(clock.elapsed())));
    }

    void scriptNeverRunsOnPreviousPageDuringNewLoad()
    {
        LYTest::LYLoopbackPageServer server;
        QVERIFY(server.listen());
        server.setPage(servedPage());
        LYCallJS bridge(server.url(QStringLiteral("/a")));
        bridge.setLoadWaitMs(kFastWaitMs);
        QSignalSpy results(&bridge, &LYCallJS::callFinished);
        QSignalSpy failed(&bridge, &LYCallJS::callJSFailed);
        QSignalSpy loaded(&bridge, &LYCallJS::loadFinished);
        QVERIFY(waitReady(results, loaded));

        server.hold();
        const int before = server.requestCount();
        bridge.load(server.url(QStringLiteral("/b")));
        bridge.runJS(QStringLiteral("echo('stale');"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() > before, 30000);

        server.release();
        QVERIFY(waitReady(results, loaded, 2));
        bridge.runJS(QStringLiteral("echo('fresh');"));
        QTRY_VERIFY_WITH_TIMEOUT(texts(results).contains(QStringLiteral("fresh")), 30000);
        QVERIFY(!texts(results).contains(QStringLiteral("stale")));
    }

    void destroyingBridgeEndsPendingWaits()
    {
        LYTest::LYLoopbackPageServer server;
        QVERIFY(server.listen());
        server.hold();
        auto bridge = std::make_unique<LYCallJS>(server.url());
        bridge->setLoadWaitMs(60000); // would wait five minutes
        bridge->runJS(QStringLiteral("window.ran = true;"));
        bridge->runJS(QStringLiteral("window.ran = true;"));
        QTest::qWait(50); // let the tasks start waiting
        bridge.reset();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    }
};

LY_WEB_TEST_MAIN(TestLYCallJS)
#include "tst_LYCallJS.moc"
