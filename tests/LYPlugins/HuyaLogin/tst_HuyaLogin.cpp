// The login dialog against the fake web hosts in a real web view; its live
// start runs against the fake user centre.
#include "HuyaLive.h"
#include "HuyaLogin.h"
#include "LYCallbackRecords.h"
#include "LYFakeHuyaWeb.h"
#include "LYLogCapture.h"
#include "LYLoginProbe.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTranslation.h"
#include "LYWebTestMain.h"
#include "SessionLogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineCookieStore>

#include <memory>

using LYTest::LYFakeHuyaWeb;
using LYTest::LYHttpAnswer;

namespace {

using Login = LYTest::LYLoginProbe<HuyaLogin>;

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

QVariant runJs(QWebEnginePage *page, const QString &script)
{
    return LYTest::runPageScript(page, script);
}

// Reads the computed value, so rules from style sheets count as well as inline ones. Selector and
// property are put between single quotes in the script and must not contain one.
QString style(QWebEnginePage *page, const QString &selector, const QString &property)
{
    return runJs(page, QStringLiteral("getComputedStyle(document.querySelector('%1')).getPropertyValue('%2')")
                           .arg(selector, property))
        .toString();
}

} // namespace

// The settings and the server are new for each test row, while the log capture spans the whole
// run. Most tests drive the dialog through openAndWaitForPage(); the rule tests at the end call
// static functions of HuyaLogin with plain values.
class TestHuyaLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYTest::LYTempAppData> appData;
    std::unique_ptr<LYFakeHuyaWeb> web;
    // Lives from initTestCase() to cleanupTestCase(), so a test that judges the log clears it
    // first.
    std::unique_ptr<LYTest::LYLogCapture> output;

    // The web root and the user information share one origin, while the user centre has its own;
    // requests to the two servers can thus be counted apart.
    void writeServices()
    {
        appData->writeServices({{QStringLiteral("huya.web"), web->webOrigin()},
                                {QStringLiteral("huya.userinfo"), web->webOrigin()},
                                {QStringLiteral("huya.usercentre"), web->centreOrigin()}});
    }

    // Leaves the dialog with the site page up, which is the second of the four flags. The third
    // flag stands for a failed load and the fourth for the state after the login cookies arrived.
    void openAndWaitForPage(Login &d)
    {
        d.show();
        d.openWebGetCookie();
        QCOMPARE(d.size(), QSize(530, 340));
        QVERIFY(d.waitForSitePage());
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
    }

private slots:
    void initTestCase()
    {
        // Opening a file for writing does not create its folder, so the folder is made first.
        // mkpath() also succeeds when it already exists.
        QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).path());
        output.reset(new LYTest::LYLogCapture);
    }
    void cleanupTestCase() { output.reset(); }

    void init()
    {
        appData.reset(new LYTest::LYTempAppData);
        web.reset(new LYFakeHuyaWeb);
        QVERIFY(web->listen());
        // Comes after listen(), as the origins written here are those of the running server.
        writeServices();
    }
    void cleanup()
    {
        web.reset();
        appData.reset();
    }

    void builtWithItsTitleAndFrame()
    {
        // Declared before the dialog in these tests, so that the records outlive the dialog that
        // holds their callback.
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        QCOMPARE(d.windowTitle(), LYTranslation::instance()->getTranlation(QStringLiteral("LYHuyaLogingTiltle")));
        const QString setUp = d.setUpDifference();
        QVERIFY2(setUp.isEmpty(), qPrintable(setUp));
        // Building the dialog must not touch the network; loading starts with openWebGetCookie().
        QCOMPARE(web->web().requestCount(), 0);
    }

    // The home page comes with the script that opens the login box on a
    // white page without scroll bars, and pop-ups load in the same view.
    void homePageOpensTheLoginBox()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        QWebEnginePage *page = d.view()->page();
        // The login box is opened by a script some time after the page has loaded, hence the wait.
        // Once it is shown, the other styles can be read without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(style(page, QStringLiteral(".account-login-mask"), QStringLiteral("display")),
                                  QStringLiteral("block"), 30000);
        QCOMPARE(style(page, QStringLiteral(".account-login-mask"), QStringLiteral("opacity")), QStringLiteral("1"));
        // Browsers report computed colours in rgb() notation, so white has to be compared in this
        // form.
        QCOMPARE(style(page, QStringLiteral(".account-login-mask"), QStringLiteral("background-color")),
                 QStringLiteral("rgb(255, 255, 255)"));
        QCOMPARE(style(page, QStringLiteral("#js-login-close"), QStringLiteral("display")), QStringLiteral("none"));
        QCOMPARE(style(page, QStringLiteral("html"), QStringLiteral("overflow")), QStringLiteral("hidden"));
        // The source text of the built-in window.open shows no script code, so finding
        // location.href in it proves that the function was replaced.
        QCOMPARE(runJs(page, QStringLiteral("window.open.toString().indexOf('location.href') >= 0")), QVariant(true));
    }

    // Log in on the page: the foreign site's yyuid and username on the way
    // are not taken; the platform's are, values whole; one live start hands
    // its record over and the dialog closes.
    void loginStartsOneLiveStart()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        // Drops what was logged while the page loaded, so the checks below see the login alone.
        output->clear();
        runJs(d.view()->page(), QStringLiteral("document.getElementById('log-in').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        // Counts the detour through the foreign site. Without exactly one visit there, the check
        // that its cookies were left out would prove nothing.
        int foreign = 0;
        for (const LYTest::LYHttpRequest &r : web->web().requests())
            foreign += r.path == QLatin1String("/login/foreign") ? 1 : 0;
        QCOMPARE(foreign, 1);
        QCOMPARE(d.cookieText(), LYFakeHuyaWeb::cookieText());
        const QString record = records.record(0);
        QCOMPARE(field(record, QStringLiteral("cookie")), LYFakeHuyaWeb::cookieText());
        QCOMPARE(field(record, QStringLiteral("rtmp")), QString::fromLatin1(LYFakeHuyaWeb::kRtmp));
        QCOMPARE(field(record, QStringLiteral("code")), QString::fromLatin1(LYFakeHuyaWeb::kRtmpKey));
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);
        // The live start asks for the user information once, with the full cookie text. A second
        // request would mean that later cookies started it again.
        int userInfo = 0;
        for (const LYTest::LYHttpRequest &r : web->web().requests()) {
            if (r.path != QLatin1String("/user/getUserInfo"))
                continue;
            ++userInfo;
            QCOMPARE(QString::fromUtf8(r.header("Cookie")), LYFakeHuyaWeb::cookieText());
        }
        QCOMPARE(userInfo, 1);

        const QString log = output->text();
        // Finding this line shows that the capture works, which gives the missing secrets below
        // their meaning.
        QVERIFY(log.contains(QStringLiteral("huya loging success!")));
        for (const char *secret : {LYFakeHuyaWeb::kSession, LYFakeHuyaWeb::kRtmpKey, LYFakeHuyaWeb::kUsername})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);
    }

    // A yyuid that is no number, or no username: nothing starts, the dialog
    // stays open.
    void incompleteLoginStartsNothing_data()
    {
        // Each row lists cookies separated by commas; the test splits them and sends each one as a
        // cookie of its own.
        QTest::addColumn<QByteArray>("cookies");
        QTest::newRow("yyuid not a number") << QByteArray("yyuid=12ab,username=x");
        QTest::newRow("yyuid with a sign") << QByteArray("yyuid=-12,username=x");
        QTest::newRow("empty username") << QByteArray("yyuid=12,username=");
    }
    void incompleteLoginStartsNothing()
    {
        QFETCH(QByteArray, cookies);
        // Replaces the usual login answer, so "yyuid=12ab,username=x" arrives as two cookies for
        // the whole site.
        LYHttpAnswer ok = LYHttpAnswer::make(200, "<html><body>welcome</body></html>", "text/html");
        for (const QByteArray &c : cookies.split(','))
            ok.cookie(c + "; Path=/");
        web->web().setAnswer(QStringLiteral("/login/go"), ok);
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        runJs(d.view()->page(), QStringLiteral("document.getElementById('log-in').click()"));
        // Waits until the cookies have reached the dialog. Otherwise "nothing started" could
        // merely mean that they were still on their way.
        QTRY_VERIFY_WITH_TIMEOUT(d.cookies().contains(QStringLiteral("yyuid")), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(d.pages(), (QList<bool>{false, false, false, true}), 30000);
        // Leaves the event loop half a second in which a wrong live start could show itself;
        // counting at once would pass too early.
        QTest::qWait(500);
        QVERIFY(d.pending());
        QVERIFY(d.isVisible());
        QCOMPARE(records.count(), 0);
        QCOMPARE(web->centre().requestCount(), 0);
    }

    void loginRules_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("both") << "42" << "x" << true;
        // This is 2^63 - 1, the largest signed 64-bit value; the next row is one higher and no
        // longer fits.
        QTest::newRow("64-bit") << "9223372036854775807" << "x" << true;
        QTest::newRow("past 64 bits") << "9223372036854775808" << "x" << false;
        // The blank counts as part of the value and is not trimmed away before the check.
        QTest::newRow("blank around") << " 42" << "x" << false;
        QTest::newRow("no name") << "42" << "" << false;
        QTest::newRow("no uid") << "" << "x" << false;
    }
    void loginRules()
    {
        QFETCH(QString, uid);
        QFETCH(QString, name);
        // The extra cookie "a" stands for the others a site sets; it must not affect the result.
        QMap<QString, QString> cookies{{"a", "1"}, {"yyuid", uid}, {"username", name}};
        QTEST(HuyaLogin::isLoggedIn(cookies), "loggedIn");
    }

    // Scheme, host and port, not a substring of the address.
    void webRootCompare_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("same");
        QTest::newRow("same") << "https://www.site.test/login?x=1" << true;
        // 443 is the default port of https, so naming it leaves the origin the same.
        QTest::newRow("default port named") << "https://www.site.test:443/" << true;
        QTest::newRow("root in the query") << "https://evil.test/?r=https://www.site.test/" << false;
        // This address begins with the root's host name, so comparing only the beginning would
        // take it for the root.
        QTest::newRow("longer host") << "https://www.site.test.evil.test/" << false;
        QTest::newRow("other scheme") << "http://www.site.test/" << false;
        QTest::newRow("other port") << "https://www.site.test:8443/" << false;
    }
    void webRootCompare()
    {
        QFETCH(QString, page);
        QTEST(HuyaLogin::isOnWebRoot(QUrl(page), QUrl(QStringLiteral("https://www.site.test/"))), "same");
    }

    // The home page cannot be had: the failure page at 530 x 540, nothing starts.
    void homePageFailure_data()
    {
        // Mode 0 has the server answer 404, mode 1 leaves the web root empty so that there is no
        // address to load.
        QTest::addColumn<int>("mode");
        QTest::newRow("not found") << 0;
        QTest::newRow("no web root configured") << 1;
    }
    void homePageFailure()
    {
        QFETCH(int, mode);
        if (mode == 0)
            web->web().setAnswer(QStringLiteral("/"), LYHttpAnswer::make(404, "gone"));
        else
            appData->writeServices({{QStringLiteral("huya.web"), QString()}});
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        d.show();
        d.openWebGetCookie();
        // Both modes must end on the same page, the third flag, whether the load failed or could
        // not begin.
        QTRY_COMPARE_WITH_TIMEOUT(d.pages(), (QList<bool>{false, false, true, false}), 60000);
        QCOMPARE(d.size(), QSize(530, 540));
        QCOMPARE(records.count(), 0);
    }

    void pagePreparation_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("prepared");
        // The page script goes before the first </body> and the pop-up script at the very end, so
        // the two are kept apart to build the expected text.
        const QString f = HuyaLogin::pageScript();
        const QString p = HuyaLogin::popUpScript();
        QTest::newRow("first </body>") << QStringLiteral("<body>a</body><body>b</body>")
                                      << QStringLiteral("<body>a") + f + QStringLiteral("</body><body>b</body>") + p;
        // A page cut off before </body> still gets both scripts, appended in the same order.
        QTest::newRow("none") << QStringLiteral("<p>cut") << QStringLiteral("<p>cut") + f + p;
    }
    void pagePreparation()
    {
        QFETCH(QString, page);
        QFETCH(QString, prepared);
        QCOMPARE(HuyaLogin::preparePage(page), prepared);
    }
};

LY_WEB_TEST_MAIN(TestHuyaLogin)

#include "tst_HuyaLogin.moc"
