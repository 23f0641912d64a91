// The login dialog against the fake web host in a real web view; its live
// start runs against the same fake.
#include "HuomaoLogin.h"
#include "LYCallbackRecords.h"
#include "LYFakeHuomaoWeb.h"
#include "LYLogCapture.h"
#include "LYLoginProbe.h"
#include "LYSessionLogCapture.h"
#include "LYTempAppData.h"
#include "LYTranslation.h"
#include "LYWebTestMain.h"

#include <QJsonObject>

#include <memory>

using LYTest::LYFakeHuomaoWeb;
using LYTest::LYHttpAnswer;

namespace {

using Login = LYTest::LYLoginProbe<HuomaoLogin>;

const QString kIngest = QStringLiteral("rtmp://127.0.0.1:1935");

// The script's result comes back as a QVariant, so callers compare it with a QVariant holding a
// string, not with a bare QString.
QVariant runJs(QWebEnginePage *page, const QString &script)
{
    return LYTest::runPageScript(page, script);
}

} // namespace

// init() gives each test, and each data row, a fresh host and fresh app data, so request counts
// start at zero. Where a test builds a dialog it is a local variable, gone before cleanup() takes
// the host away. The log capture alone lives for the whole class.
class TestHuomaoLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYTest::LYTempAppData> appData;
    std::unique_ptr<LYFakeHuomaoWeb> web;
    // Shared by all tests of the class, so a test that reads it has to clear it first to see its
    // own lines only.
    std::unique_ptr<LYTest::LYLogCapture> output;

    // Brings a dialog to the point where the home page is loaded and the second of its four pages
    // shows. The size is checked before the wait because it must be right while the page is still
    // loading. A failed check returns from this helper only; the calling test goes on with its
    // next line.
    void openAndWaitForPage(Login &d)
    {
        d.show();
        d.openWebGetCookie();
        QCOMPARE(d.size(), QSize(620, 360));
        QVERIFY(d.waitForSitePage());
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
    }

    // Counts afresh at each call, so the QTRY macros can poll it while the page is loading.
    int homePageRequests() const { return web->webRequests(QStringLiteral("/")).size(); }

private slots:
    void initTestCase() { output = LYTest::captureSessionLog(); }
    void cleanupTestCase() { output.reset(); }

    // The order matters: the host must listen before its origin is written to the services, and
    // both must be done before a test builds its dialog.
    void init()
    {
        appData.reset(new LYTest::LYTempAppData);
        web.reset(new LYFakeHuomaoWeb);
        QVERIFY(web->listen());
        appData->writeServices({{QStringLiteral("huomao.web"), web->webOrigin()}, {QStringLiteral("huomao.ingest"), kIngest}});
    }
    void cleanup()
    {
        web.reset();
        appData.reset();
    }

    void builtWithItsTitleAndFrame()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        QCOMPARE(d.windowTitle(), LYTranslation::instance()->getTranlation(QStringLiteral("LYHuomaoLogingTiltle")));
        // An empty text means that nothing differs; any other text becomes the failure message.
        const QString setUp = d.setUpDifference();
        QVERIFY2(setUp.isEmpty(), qPrintable(setUp));
        // Building the dialog must not reach the host; loading belongs to openWebGetCookie().
        QCOMPARE(web->web().requestCount(), 0);
    }

    // The home page opens its login form over a white cover, the rest of
    // the page hidden and unscrolled; links open in the same view, except
    // those written with single quotes.
    void homePageOpensTheLoginForm()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        QWebEnginePage *page = d.view()->page();
        // Waited for because the form opens some time after the page has loaded. Once it shows,
        // the styles below are read a single time each, without a retry.
        QTRY_COMPARE_WITH_TIMEOUT(LYTest::pageStyle(page, QStringLiteral("#login-form"), QStringLiteral("display")),
                                  QStringLiteral("block"), 30000);
        for (const char *hidden : {".cs_header", ".topbar-bigbox", ".navbar-bigbox", ".map-bigbox", ".footer-bigbox",
                                   ".sroll-top", "#body-main"})
            QCOMPARE(LYTest::pageStyle(page, QLatin1String(hidden), QStringLiteral("display")), QStringLiteral("none"));
        QCOMPARE(LYTest::pageStyle(page, QStringLiteral("#zhezhao"), QStringLiteral("opacity")), QStringLiteral("1"));
        QCOMPARE(LYTest::pageStyle(page, QStringLiteral("#zhezhao"), QStringLiteral("background-color")),
                 QStringLiteral("rgb(255, 255, 255)"));
        QCOMPARE(LYTest::pageStyle(page, QStringLiteral("html"), QStringLiteral("overflow")), QStringLiteral("hidden"));
        const auto target = [page](const char *id) {
            return runJs(page, QStringLiteral("document.getElementById('%1').getAttribute('target')").arg(QLatin1String(id)));
        };
        QCOMPARE(target("news"), QVariant(QStringLiteral("_self")));
        QCOMPARE(target("other"), QVariant(QStringLiteral("_self")));
        // The rewrite works on the page's text and matches only the double-quoted spelling, so
        // this link keeps its target. pagePreparation() checks the same rule without a web view.
        QCOMPARE(target("single"), QVariant(QStringLiteral("_blank")));
    }

    // Log in on the page: the foreign site's cookies on the way are not
    // taken; the platform's are, values whole, and "tj_thisuid" starts one
    // live start, whose record goes on before the dialog closes. A later
    // "tj_thisuid" starts nothing.
    void loginStartsOneLiveStart()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        // Drops what opening the page logged, so the checks at the end cover the login and the
        // live start.
        output->clear();
        runJs(d.view()->page(), QStringLiteral("document.getElementById('log-in').click()"));
        // One wait covers the whole chain: the click, the redirects, the cookies and the live
        // start that ends in a record.
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        // Proves that the login did pass through the foreign page. Without it, the cookie
        // comparison below could succeed just because no foreign cookie was ever offered.
        QCOMPARE(web->webRequests(QStringLiteral("/login/foreign")).size(), 1);
        QCOMPARE(d.cookieText(), LYFakeHuomaoWeb::cookieText());
        const QJsonObject record = records.json(0);
        QCOMPARE(record.value("cookie").toString(), LYFakeHuomaoWeb::cookieText());
        QCOMPARE(record.value("rtmp").toString(), kIngest + QStringLiteral("/live"));
        QCOMPARE(record.value("code").toString(), QString::fromLatin1(LYFakeHuomaoWeb::kPushKey));
        QCOMPARE(record.value("extra").toObject(), (QJsonObject{{"roomName", ""}, {"rtmpType", "-1"}}));
        // The record arrives before the dialog closes, so the closing needs a wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);

        // The name and the domain are those that started the live start, and only the value is
        // new. What holds this one back is that a start has already been made.
        d.cookieAddedSlots(LYTest::cookieOn(QStringLiteral("tj_thisuid"), QStringLiteral("2"), QStringLiteral("127.0.0.1")));
        // That nothing happens cannot be waited for, so a second start gets half a second to show
        // itself. The request count below would also catch one that had asked for the room but not
        // yet produced a record.
        QTest::qWait(500);
        QCOMPARE(records.count(), 1);
        QCOMPARE(web->webRequests(QStringLiteral("/myroom/roominfo")).size(), 1);

        const QString log = output->text();
        QVERIFY(log.contains(QStringLiteral("huomao loging success!")));
        for (const char *secret : {LYFakeHuomaoWeb::kSession, LYFakeHuomaoWeb::kPushKey, LYFakeHuomaoWeb::kUid})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);
    }

    // Cookies of another domain count for nothing, whatever their names;
    // the site's keep their values whole.
    void onlyTheSiteCookiesCount()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        // On the site's own domain the first of these names changes the page and the second starts
        // the live start. From huomao.example they must leave the cookies, the page and pending()
        // as they are.
        for (const char *name : {"user_frontloginstat", "tj_thisuid", "huomao_token"})
            d.cookieAddedSlots(LYTest::cookieOn(QLatin1String(name), QStringLiteral("1"), QStringLiteral("huomao.example")));
        QVERIFY(d.cookies().isEmpty());
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
        QVERIFY(d.pending());
        // The leading dot still counts as the site's domain. The value has "=" inside and at its
        // end, so cutting it at an equals sign would lose part of it.
        d.cookieAddedSlots(LYTest::cookieOn(QStringLiteral("token"), QStringLiteral("a=b=="), QStringLiteral(".127.0.0.1")));
        QCOMPARE(d.cookies().value(QStringLiteral("token")), QStringLiteral("a=b=="));
        // This cookie moves the dialog to its fourth page but produces no record; it takes
        // "tj_thisuid" to begin the live start.
        d.cookieAddedSlots(LYTest::cookieOn(QStringLiteral("user_frontloginstat"), QStringLiteral("1"), QStringLiteral("127.0.0.1")));
        QCOMPARE(d.pages(), (QList<bool>{false, false, false, true}));
        QVERIFY(d.pending());
        QCOMPARE(records.count(), 0);
    }

    // An external login's button goes to the site's own address in this
    // view; once its return page has come back, the view goes on to the
    // home page.
    void externalLoginReturnsHome_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("start");
        QTest::newRow("QQ") << "met-qq" << "/myOauth/qqConnect";
        QTest::newRow("WeChat") << "met-weixin" << "/myOauth/weChatConnect";
        QTest::newRow("Weibo") << "met-weibo" << "/myOauth/sinaConnect";
    }
    void externalLoginReturnsHome()
    {
        QFETCH(QString, button);
        QFETCH(QString, start);
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        // The baseline: opening the dialog asked for the home page once, so a second request below
        // can only come from the return.
        QCOMPARE(homePageRequests(), 1);
        runJs(d.view()->page(), QStringLiteral("document.getElementById('%1').click()").arg(button));
        QTRY_COMPARE_WITH_TIMEOUT(homePageRequests(), 2, 60000);
        // The host sees the request before the view has settled on the address, so the address is
        // waited for separately.
        QTRY_COMPARE_WITH_TIMEOUT(d.view()->url(), QUrl(web->webOrigin() + QLatin1Char('/')), 30000);
        // For Weibo the start and the return share the path /myOauth/sinaConnect, so the path
        // alone would count both. The return carries is_https in its query and is left out, which
        // leaves exactly one start for each button.
        const QList<LYTest::LYHttpRequest> all = web->web().requests();
        int starts = 0;
        for (const LYTest::LYHttpRequest &r : all)
            starts += r.path == start && !r.query.contains(QLatin1String("is_https")) ? 1 : 0;
        QCOMPARE(starts, 1);
        // Leaves time for a third request, which would appear if arriving at the home page set off
        // the return step again.
        QTest::qWait(500);
        QCOMPARE(homePageRequests(), 2);
    }

    // Which pages are external-login returns: the exact path, the marker,
    // and the site's own domain.
    void externalReturnRule_data()
    {
        // "which" is the short code expected for the path on the site's own host; an empty one
        // means that the page is not a return.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("which");
        QTest::newRow("QQ") << "/myOauth/qqconnect?code=1&is_https=true" << "qq";
        QTest::newRow("WeChat") << "/myOauth/wxConnect?is_https=true" << "wx";
        QTest::newRow("Weibo") << "/myOauth/sinaConnect?code=2&is_https=true" << "wb";
        QTest::newRow("other letter case") << "/myOauth/QQconnect?is_https=true" << "";
        QTest::newRow("without is_https=true") << "/myOauth/qqconnect?code=1" << "";
        QTest::newRow("is_https=false") << "/myOauth/sinaConnect?is_https=false" << "";
        // Differs from the QQ return only in the capital C: qqConnect starts the login, qqconnect
        // ends it. Comparing without regard to case would take the start for a return.
        QTest::newRow("the start address") << "/myOauth/qqConnect?is_https=true" << "";
    }
    void externalReturnRule()
    {
        QFETCH(QString, path);
        QFETCH(QString, which);
        QCOMPARE(HuomaoLogin::externalReturn(QUrl(web->webOrigin() + path)), which);
        // Run for every row, so even the three paths that are returns on the site's host must give
        // nothing on another one.
        QCOMPARE(HuomaoLogin::externalReturn(QUrl(QStringLiteral("https://elsewhere.example") + path)), QString());
    }

    // The home page cannot be had: the failure page at 530 x 540 (not an
    // endless loading page), nothing starts.
    void homePageFailure_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::newRow("not found") << true;
        QTest::newRow("no web host configured") << false;
    }
    void homePageFailure()
    {
        // Both cases are arranged before the dialog is built: either the host answers the home
        // page with 404, or the host's entry in the services is blank.
        QFETCH(bool, configured);
        if (configured)
            web->web().setAnswer(QStringLiteral("/"), LYHttpAnswer::make(404, "gone"));
        else
            appData->writeServices({{QStringLiteral("huomao.web"), QString()}});
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        d.show();
        d.openWebGetCookie();
        QTRY_COMPARE_WITH_TIMEOUT(d.pages(), (QList<bool>{false, false, true, false}), 60000);
        // The failure page has its own size, so the dialog must have left the 620 x 360 it takes
        // when opened.
        QCOMPARE(d.size(), QSize(530, 540));
        QCOMPARE(records.count(), 0);
    }

    void pagePreparation_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("prepared");
        QTest::newRow("every double-quoted one")
            << "<a target=\"_blank\">a</a><a target=\"_blank\">b</a></body>"
            << "<a target=\"_self\">a</a><a target=\"_self\">b</a></body>";
        // Nothing here matches target="_blank" to the letter, so the page must come out unchanged
        // except for the script at its end.
        QTest::newRow("single quotes and other case stay")
            << "<a target='_blank'>a</a><a TARGET=\"_blank\">b</a>" << "<a target='_blank'>a</a><a TARGET=\"_blank\">b</a>";
    }
    void pagePreparation()
    {
        QFETCH(QString, page);
        QFETCH(QString, prepared);
        // The script goes after the whole text, even behind a closing body tag as in the first
        // row, and is added whether or not a link was rewritten.
        QCOMPARE(HuomaoLogin::preparePage(page), prepared + HuomaoLogin::loginScript());
        // The external-login addresses go in as script literals.
        QVERIFY(HuomaoLogin::loginScript().contains(QLatin1Char('"') + web->webOrigin() + QStringLiteral("/myOauth/qqConnect\"")));
    }
};

LY_WEB_TEST_MAIN(TestHuomaoLogin)

#include "tst_HuomaoLogin.moc"
