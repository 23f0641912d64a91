// The login dialog against the fake web host in a real web view.
#include "LYCallbackRecords.h"
#include "LYFakeQuanminWeb.h"
#include "LYLogCapture.h"
#include "LYLoginProbe.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTranslation.h"
#include "LYWebTestMain.h"
#include "QuanminLogin.h"
#include "SessionLogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

using LYTest::LYFakeQuanminWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

class Login : public LYTest::LYLoginProbe<QuanminLogin>
{
public:
    using LYTest::LYLoginProbe<QuanminLogin>::LYLoginProbe;
    bool succeededShown = false;
    void cookieAddedSlots(const QNetworkCookie &cookie) override
    {
        LYTest::LYLoginProbe<QuanminLogin>::cookieAddedSlots(cookie);
        succeededShown = succeededShown || !loginSucceedWidget->isHidden();
    }
};

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

QVariant runJs(QWebEnginePage *page, const QString &script)
{
    return LYTest::runPageScript(page, script);
}

QString style(QWebEnginePage *page, const QString &selector, const QString &property)
{
    return runJs(page, QStringLiteral("getComputedStyle(document.querySelector('%1')).getPropertyValue('%2')")
                           .arg(selector, property))
        .toString();
}

} // namespace

class TestQuanminLogin : public QObject
{
    Q_OBJECT

    LYFakeQuanminWeb *web = nullptr;
    LYTest::LYTempAppData *appData = nullptr;
    // The debug output, which the session log copies every line to.
    std::unique_ptr<LYTest::LYLogCapture> output;

    void openAndWaitForPage(Login &d)
    {
        d.show();
        d.openWebGetCookie();
        QCOMPARE(d.size(), QSize(400, 530));
        QVERIFY(d.waitForSitePage());
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
    }

    // A cookie the platform's own site sets.
    void setSiteCookie(Login &d, const QByteArray &name, const QByteArray &value)
    {
        d.profile()->cookieStore()->setCookie(QNetworkCookie(name, value), web->web().url(QStringLiteral("/")));
    }

private slots:
    void initTestCase()
    {
        QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).path());
        output.reset(new LYTest::LYLogCapture);
    }
    void cleanupTestCase() { output.reset(); }

    void init()
    {
        web = new LYFakeQuanminWeb;
        QVERIFY(web->listen());
        appData = new LYTest::LYTempAppData;
        appData->writeServices({{QStringLiteral("quanmin.web"), web->webOrigin()}});
    }
    void cleanup()
    {
        delete web;
        web = nullptr;
        delete appData;
        appData = nullptr;
    }

    void builtWithItsTitleAndFrame()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        const QString title = LYTranslation::instance()->getTranlation(QStringLiteral("LYQuanminLogingTiltle"));
        QCOMPARE(d.windowTitle(), title);
        const QString setUp = d.setUpDifference();
        QVERIFY2(setUp.isEmpty(), qPrintable(setUp));
        QVERIFY(!d.pending());
        QCOMPARE(web->web().requestCount(), 0);
    }

    // The home page comes with a script in front that opens the login box
    // on load and leaves the box alone on a white page.
    void homePageOpensTheLoginBox()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        const QList<LYHttpRequest> pages = web->requests(QStringLiteral("/"));
        QCOMPARE(pages.size(), 1);
        QWebEnginePage *page = d.view()->page();
        QTRY_COMPARE_WITH_TIMEOUT(style(page, QStringLiteral("#box"), QStringLiteral("display")),
                                  QStringLiteral("block"), 30000);
        QCOMPARE(style(page, QStringLiteral(".main"), QStringLiteral("display")), QStringLiteral("none"));
        QCOMPARE(style(page, QStringLiteral(".common_w-dialog_mask"), QStringLiteral("background-color")),
                 QStringLiteral("rgb(255, 255, 255)"));
        QCOMPARE(style(page, QStringLiteral(".common_w-dialog_body"), QStringLiteral("box-shadow")),
                 QStringLiteral("none"));
        QCOMPARE(style(page, QStringLiteral(".common_w-dialog_inner_wrap"), QStringLiteral("vertical-align")),
                 QStringLiteral("top"));
        // In front of the page's own markup, and relative addresses resolve
        // against the home page.
        QVERIFY(runJs(page, QStringLiteral("document.scripts[0].text")).toString().contains(QLatin1String("window.onload")));
        QCOMPARE(runJs(page, QStringLiteral("document.getElementById('login').href")).toString(),
                 web->webOrigin() + QStringLiteral("/login/ok"));
    }

    // Log in on the page: a foreign site's uid cookie on the way is not
    // taken; the site's own cookies are, the login shows as done at its
    // token, one live start follows with them, its record reaches the host
    // and the dialog closes.
    void loginStartsOneLiveStart()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        runJs(d.view()->page(), QStringLiteral("document.getElementById('login').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        QCOMPARE(web->requests(QStringLiteral("/decoy")).size(), 1);
        QCOMPARE(d.cookieText(), LYFakeQuanminWeb::cookieText());
        QVERIFY(d.succeededShown);
        const QString record = records.record(0);
        QCOMPARE(field(record, QStringLiteral("cookie")), LYFakeQuanminWeb::cookieText());
        QCOMPARE(field(record, QStringLiteral("rtmp")), QString::fromLatin1(LYFakeQuanminWeb::kRtmp));
        QCOMPARE(field(record, QStringLiteral("code")),
                 QString::fromLatin1(LYFakeQuanminWeb::kCookieUid) + QStringLiteral("?key=")
                     + QString::fromLatin1(LYFakeQuanminWeb::kSecretKey));
        // From the login: no title, category "-1".
        const QString extra = LYResolveJson::instance()->getObject(record, QStringLiteral("extra"));
        QCOMPARE(field(extra, QStringLiteral("roomName")), QString());
        QCOMPARE(field(extra, QStringLiteral("rtmpType")), QStringLiteral("-1"));
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);

        const QList<LYHttpRequest> updates = web->requests(QStringLiteral("/room/update"));
        QCOMPARE(updates.size(), 1);
        QCOMPARE(QString::fromUtf8(updates.at(0).header("Cookie")).remove(QLatin1Char(' ')),
                 LYFakeQuanminWeb::cookieText());

        // The login is logged; the cookies and the stream key are not.
        const QString log = output->text();
        QVERIFY(log.contains(QStringLiteral("quanmin loging success!")));
        for (const char *secret : {LYFakeQuanminWeb::kToken, LYFakeQuanminWeb::kSid, LYFakeQuanminWeb::kDevice,
                                   LYFakeQuanminWeb::kViewId, LYFakeQuanminWeb::kSecretKey})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);

        // A uid that comes again in the same opening starts nothing.
        const int before = d.cookieEvents;
        setSiteCookie(d, "uid", "31337");
        QTRY_VERIFY_WITH_TIMEOUT(d.cookieEvents > before, 30000);
        QCOMPARE(d.cookies().value(QStringLiteral("uid")), QStringLiteral("31337"));
        QTest::qWait(200);
        QCOMPARE(web->requests(QStringLiteral("/room/update")).size(), 1);
        QCOMPARE(records.count(), 1);
    }

    // A uid with anything but digits starts nothing and is logged; the next
    // one is looked at again.
    void uidMustBeDigits()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        output->clear();
        setSiteCookie(d, "uid", "12a4b");
        QTRY_COMPARE_WITH_TIMEOUT(d.cookieEvents, 1, 30000);
        QCOMPARE(output->count(QStringLiteral("valueStr not all value!")), 2);
        QCOMPARE(output->count(QStringLiteral("quanmin loging fail!")), 1);
        QVERIFY(d.pending());
        QTest::qWait(200);
        QCOMPARE(web->requests(QStringLiteral("/shouyin_api/user/info")).size(), 0);

        setSiteCookie(d, "uid", "777");
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        QCOMPARE(field(records.record(0), QStringLiteral("cookie")), QStringLiteral("uid=777;"));
        QVERIFY(!d.pending());
    }

    // A new opening forgets the last one's cookies and may start again.
    void reopeningStartsAfresh()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        runJs(d.view()->page(), QStringLiteral("document.getElementById('login').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);

        web->setAnswer(QStringLiteral("/login/done"),
                       LYHttpAnswer::make(200, "<p>x</p>", "text/html").cookie("uid=8; Path=/"));
        openAndWaitForPage(d);
        QVERIFY(d.cookies().isEmpty());
        QVERIFY(d.cookieText().isEmpty());
        QVERIFY(d.pending());
        runJs(d.view()->page(), QStringLiteral("document.getElementById('login').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 2, 60000);
        // The profile's old cookies are gone: only the new uid is sent.
        QCOMPARE(field(records.record(1), QStringLiteral("cookie")), QStringLiteral("uid=8;"));
    }

    // The home page cannot be had: the failure page shows and nothing starts.
    void homePageFailure_data()
    {
        // 0 not found, 1 connection closed, 2 no web host, 3 the page never comes
        QTest::addColumn<int>("mode");
        QTest::newRow("not found") << 0;
        QTest::newRow("connection closed") << 1;
        QTest::newRow("no web host configured") << 2;
        QTest::newRow("page never comes") << 3;
    }
    void homePageFailure()
    {
        QFETCH(int, mode);
        switch (mode) {
        case 0:
            web->setAnswer(QStringLiteral("/"), LYHttpAnswer::make(404, "gone"));
            break;
        case 1:
            web->setAnswer(QStringLiteral("/"), LYHttpAnswer::close());
            break;
        case 2:
            appData->writeServices({{QStringLiteral("quanmin.web"), QString()}});
            break;
        case 3:
            web->setAnswer(QStringLiteral("/"), LYHttpAnswer::stall());
            appData->writeServices({{QStringLiteral("quanmin.web"), web->webOrigin()}},
                                   {{QStringLiteral("http.totalTimeoutMs"), 1500}});
            break;
        }
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        d.show();
        d.openWebGetCookie();
        QTRY_COMPARE_WITH_TIMEOUT(d.pages(), (QList<bool>{false, false, true, false}), 60000);
        QCOMPARE(d.size(), QSize(530, 540));
        QVERIFY(d.isVisible());
        QCOMPARE(records.count(), 0);
    }
};

LY_WEB_TEST_MAIN(TestQuanminLogin)

#include "tst_QuanminLogin.moc"
