/*
 * Drives the PandaLogin dialog against a local fake web site and checks what reaches the host's
 * records, the dialog's cookies and the session log. A test function gets a new fake site and new
 * app data whose "panda.web" service names that site, then builds its own dialog with a recording
 * callback. In the login tests the dialog opens the page, cookies arrive in the view's store, and
 * an even "monitor_count" makes it request /live_status_set and hand over one record. The web view
 * works asynchronously, so these tests wait for conditions with time limits. The static helpers
 * preparePage() and isEvenCount() are checked by tables, without a dialog.
 */
#include "LYCallbackRecords.h"
#include "LYFakePandaWeb.h"
#include "LYLogCapture.h"
#include "LYLoginProbe.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTranslation.h"
#include "LYWebTestMain.h"
#include "PandaLogin.h"
#include "LYSessionLogCapture.h"

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

using LYTest::LYFakePandaWeb;
using LYTest::LYHttpAnswer;

namespace {

// The platform cookies of the fake's login, in name order, "monitor_count"
// with its even value.
const QString kCookieText = QStringLiteral(
    "I=r%3D77%26t%3D0a1b2c;M=t%3D1500000000%26v%3D1.0;R=r%3D77%26u%3DCnaqnGi;SESSCYPHP=sess42;monitor_count=2;");

using Login = LYTest::LYLoginProbe<PandaLogin>;
using Records = LYTest::LYCallbackRecords;
using LYTest::runPageScript;

// Sets a cookie in the view's store and waits until the dialog has seen it.
bool addCookie(Login &d, const QByteArray &name, const QByteArray &value, const QUrl &origin)
{
    // The count is taken before the cookie is set, so an event that comes quickly still shows as
    // an increase. Cookies the dialog leaves out raise the count too: true means that the cookie
    // was seen, not that it was kept.
    const int before = d.cookieEvents;
    d.profile()->cookieStore()->setCookie(QNetworkCookie(name, value), origin);
    return QTest::qWaitFor([&] { return d.cookieEvents > before; }, 30000);
}

} // namespace

// Qt Test runs init() and cleanup() around each data row as well, so a fault set on the fake in
// one row is gone in the next.
class TestPandaLogin : public QObject
{
    Q_OBJECT

    // Made afresh for every test function.
    std::unique_ptr<LYFakePandaWeb> web;
    std::unique_ptr<LYTest::LYTempAppData> appData;
    // Lives for the whole run, unlike the two above, so a test that reads the log has to clear()
    // it first.
    std::unique_ptr<LYTest::LYLogCapture> output;

    // Brings the dialog to the state the cookie tests start from. It may be called again on the
    // same dialog, which begins a new opening.
    void openAndWaitForPage(Login &d)
    {
        d.show();
        d.openWebGetCookie();
        QCOMPARE(d.size(), QSize(400, 530));
        QTRY_VERIFY_WITH_TIMEOUT(!d.view()->isHidden(), 60000);
        // The second entry alone is true while the login page is up; loginPageFailure() expects
        // the third one instead.
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
        // The view may show the last opening's empty page for a moment.
        QTRY_COMPARE_WITH_TIMEOUT(runPageScript(d.view()->page(), QStringLiteral("!!document.getElementById('log-in')")),
                                  QVariant(true), 60000);
    }

private slots:
    void initTestCase() { output = LYTest::captureSessionLog(); }
    void cleanupTestCase() { output.reset(); }

    void init()
    {
        // The services are written before a test builds its dialog, so the fake's origin is in
        // place whenever the dialog reads it.
        web.reset(new LYFakePandaWeb);
        QVERIFY(web->listen());
        appData.reset(new LYTest::LYTempAppData);
        appData->writeServices({{QStringLiteral("panda.web"), web->origin()}});
    }
    void cleanup()
    {
        // The test function has returned by now, so its local dialog is already destroyed when the
        // server goes away.
        web.reset();
        appData.reset();
    }

    void builtWithItsTitleAndFrame()
    {
        Records records;
        Login d(records.callback());
        // Compared with the translation table and then with the wording itself: the first check
        // alone would also pass if the table gave a wrong text to both sides.
        QCOMPARE(d.windowTitle(), LYTranslation::instance()->getTranlation(QStringLiteral("LYPandaLogingTiltle")));
        QCOMPARE(d.windowTitle(), QStringLiteral("熊猫账号绑定"));
        const QString setUp = d.setUpDifference();
        QVERIFY2(setUp.isEmpty(), qPrintable(setUp));
        // Building the dialog must not load anything; loading belongs to openWebGetCookie().
        QCOMPARE(web->server().requestCount(), 0);
    }

    // The script goes right before the first lower-case "</body>", or at the end of the page if
    // there is none, so an empty page becomes the script alone.
    void pageScriptPlace_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("prepared");
        const QString s = PandaLogin::pageScript();
        QTest::newRow("before the first end of the body")
            << "<html><body>x</body><!-- </body> --></html>" << "<html><body>x" + s + "</body><!-- </body> --></html>";
        QTest::newRow("no end of the body") << "<html><body>x" << "<html><body>x" + s;
        QTest::newRow("upper case is no end") << "<BODY>x</BODY>" << "<BODY>x</BODY>" + s;
        QTest::newRow("empty page") << "" << s;
    }
    void pageScriptPlace()
    {
        QFETCH(QString, page);
        QFETCH(QString, prepared);
        QCOMPARE(PandaLogin::preparePage(page), prepared);
    }

    // Text that is no number counts as even, just as "0" does. The "-3" row matters because -3 % 2
    // is -1 in C++, so a test for a remainder of 1 would miss it.
    void evenCount_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("even");
        QTest::newRow("4") << "4" << true;
        QTest::newRow("0") << "0" << true;
        QTest::newRow("3") << "3" << false;
        QTest::newRow("-3") << "-3" << false;
        QTest::newRow("not a number") << "many" << true;
        QTest::newRow("empty") << "" << true;
    }
    void evenCount()
    {
        QFETCH(QString, value);
        QFETCH(bool, even);
        QCOMPARE(PandaLogin::isEvenCount(value), even);
    }

    // The script opens the login box; logging in there sets the platform's
    // cookies (an odd count first) and a foreign site's; the even count
    // starts one live start with the platform's cookies, its record goes to
    // the host and the dialog closes.
    void loginStartsOneLiveStart()
    {
        Records records;
        Login d(records.callback());
        openAndWaitForPage(d);
        QWebEnginePage *page = d.view()->page();
        // Polled, because the login box may open a little after the page's elements exist. The
        // close button and the scrolling are then read once.
        QTRY_COMPARE_WITH_TIMEOUT(runPageScript(page, QStringLiteral("getComputedStyle(document.getElementById('ruc-dialog-container')).display")),
                                  QVariant(QStringLiteral("block")), 30000);
        QCOMPARE(runPageScript(page, QStringLiteral("getComputedStyle(document.querySelector('.ruc-dialog-close')).display")),
                 QVariant(QStringLiteral("none")));
        QCOMPARE(runPageScript(page, QStringLiteral("getComputedStyle(document.body).overflow")), QVariant(QStringLiteral("hidden")));

        // Cookies of another site, and a platform cookie whose value ends in
        // "I=": nothing switches, nothing starts.
        const QUrl other(QStringLiteral("http://localhost:%1/").arg(web->server().port()));
        QVERIFY(addCookie(d, "I", "forged", other));
        QVERIFY(addCookie(d, "monitor_count", "2", other));
        // Joined as text this is "XI=aI=;", which contains "I=" though no cookie is named I. A
        // search through the joined text would switch the page here.
        QVERIFY(addCookie(d, "XI", "aI=", web->server().url()));
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
        QCOMPARE(d.cookies().keys(), QStringList{QStringLiteral("XI")});
        QCOMPARE(d.cookies().value(QStringLiteral("XI")), QStringLiteral("aI="));
        // A new opening forgets them.
        openAndWaitForPage(d);
        QVERIFY(d.cookies().isEmpty());

        // The log and the event count start here, so the checks below cover the login alone.
        output->clear();
        const int eventsBefore = d.cookieEvents;
        // The second opening waited for the log-in element but not for the box around it, so the
        // box is shown by hand before the click.
        runPageScript(d.view()->page(), QStringLiteral("document.getElementById('ruc-dialog-container').style.display='block';"
                                               "document.getElementById('log-in').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        // Name order puts upper case before lower case, so "SESSCYPHP" stands before
        // "monitor_count". The percent-encoded values stay as they were set.
        QCOMPARE(d.cookieText(), kCookieText);
        QCOMPARE(LYResolveJson::instance()->getString(records.record(0), QStringLiteral("cookie")), kCookieText);
        QCOMPARE(LYResolveJson::instance()->getString(records.record(0), QStringLiteral("code")),
                 QString::fromLatin1(LYFakePandaWeb::kRoomKey));
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);
        // The foreign site's login and count reached the view and were left out.
        QCOMPARE(web->requests(QStringLiteral("/foreign")).size(), 1);
        // Four platform cookies besides the count, the odd and the even count, and two foreign
        // ones: 4 + 2 + 2 = 8.
        QCOMPARE(d.cookieEvents - eventsBefore, 8);
        QCOMPARE(web->requests(QStringLiteral("/login/monitor")).size(), 1);

        const QList<LYTest::LYHttpRequest> starts = web->requests(QStringLiteral("/live_status_set"));
        QCOMPARE(starts.size(), 1);
        // A Cookie header separates its pairs with "; ", so the blanks are taken out before
        // comparing.
        QCOMPARE(QString::fromUtf8(starts.at(0).header("Cookie")).remove(QLatin1Char(' ')), kCookieText);
        const QString log = output->text();
        QVERIFY(log.contains(QStringLiteral("panda loging success!")));
        for (const char *secret : {"sess42", "0a1b2c", "CnaqnGi", LYFakePandaWeb::kRoomKey, LYFakePandaWeb::kToken})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);

        // Another even count in the same opening starts nothing.
        QVERIFY(addCookie(d, "monitor_count", "6", web->server().url()));
        // The new value is stored, which proves that the dialog saw the cookie and still did not
        // start again.
        QCOMPARE(d.cookies().value(QStringLiteral("monitor_count")), QStringLiteral("6"));
        // There is no condition to wait for when nothing should happen, so a wrong second request
        // gets 200 ms to show up.
        QTest::qWait(200);
        QCOMPARE(web->requests(QStringLiteral("/live_status_set")).size(), 1);
        QCOMPARE(records.count(), 1);
    }

    // A new opening forgets the last one's cookies and may start again.
    void reopeningStartsAfresh()
    {
        Records records;
        Login d(records.callback());
        openAndWaitForPage(d);
        QVERIFY(addCookie(d, "R", "first", web->server().url()));
        QVERIFY(addCookie(d, "monitor_count", "2", web->server().url()));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);

        openAndWaitForPage(d);
        // Forgetting covers the dialog's own cookies, the text made from them and, by the next
        // check, what the page itself can read.
        QVERIFY(d.cookies().isEmpty());
        QVERIFY(d.cookieText().isEmpty());
        QCOMPARE(runPageScript(d.view()->page(), QStringLiteral("document.cookie")), QVariant(QString()));
        // "x" is no number and so counts as even; this one cookie is enough for a start, and "R"
        // from the first opening must be missing from the record.
        QVERIFY(addCookie(d, "monitor_count", "x", web->server().url()));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 2, 60000);
        QCOMPARE(LYResolveJson::instance()->getString(records.record(1), QStringLiteral("cookie")),
                 QStringLiteral("monitor_count=x;"));
    }

    // The login page cannot be had: the failure page shows and nothing starts.
    void loginPageFailure_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("not found") << "404";
        QTest::newRow("connection closed") << "close";
        QTest::newRow("no web host configured") << "none";
        QTest::newRow("page never comes") << "stall";
    }
    void loginPageFailure()
    {
        QFETCH(QString, fault);
        if (fault == QLatin1String("404"))
            web->server().setAnswer("/", LYHttpAnswer::make(404, "gone"));
        else if (fault == QLatin1String("close"))
            web->server().setAnswer("/", LYHttpAnswer::close());
        else if (fault == QLatin1String("none"))
            appData->writeServices({{QStringLiteral("panda.web"), QString()}});
        else
            web->server().setAnswer("/", LYHttpAnswer::stall());
        // The server never answers in this row, so the total timeout is cut to 1500 ms to bring
        // the failure well inside the 60 second wait below.
        if (fault == QLatin1String("stall"))
            appData->writeServices({{QStringLiteral("panda.web"), web->origin()}},
                                   {{QStringLiteral("http.totalTimeoutMs"), 1500}});
        Records records;
        Login d(records.callback());
        d.show();
        d.openWebGetCookie();
        QTRY_COMPARE_WITH_TIMEOUT(d.pages(), (QList<bool>{false, false, true, false}), 60000);
        QCOMPARE(d.size(), QSize(400, 530));
        // After a failure the dialog stays open, whereas a successful start closes it.
        QVERIFY(d.isVisible());
        QCOMPARE(records.count(), 0);
        QCOMPARE(web->requests(QStringLiteral("/live_status_set")).size(), 0);
    }
};

LY_WEB_TEST_MAIN(TestPandaLogin)

#include "tst_PandaLogin.moc"
