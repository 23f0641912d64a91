// The login dialog against the fake web, open API and payment hosts in a
// real web view.
#include "InkeLogin.h"
#include "LYCallbackRecords.h"
#include "LYFakeInkeWeb.h"
#include "LYLogCapture.h"
#include "LYLoginProbe.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTranslation.h"
#include "LYWebTestMain.h"

#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineSettings>

#include <memory>

using LYTest::LYFakeInkeWeb;
using LYTest::LYHttpAnswer;

namespace {

using Login = LYTest::LYLoginProbe<InkeLogin>;

QString field(const QString &json, const char *key)
{
    return LYResolveJson::instance()->getString(json, QLatin1String(key));
}

QString paymentCookies()
{
    return QStringLiteral("inke_uid=%1;inke_token=%2;").arg(LYFakeInkeWeb::kUid).arg(QLatin1String(LYFakeInkeWeb::kPayToken));
}

} // namespace

class TestInkeLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYFakeInkeWeb> web;
    std::unique_ptr<LYTest::LYTempAppData> appData;

    void openAndWaitForPage(Login &d)
    {
        d.show();
        d.openWebGetCookie();
        QCOMPARE(d.size(), QSize(720, 410));
        // A reopened view shows the empty page closing left for a moment.
        QVERIFY(d.waitForSitePage());
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
    }

    // A cookie set for the platform's site, or for another host name.
    void setCookie(Login &d, const QByteArray &name, const QByteArray &value, const QString &host = QStringLiteral("127.0.0.1"))
    {
        const int before = d.cookieEvents;
        d.profile()->cookieStore()->setCookie(QNetworkCookie(name, value),
                                              QUrl(QStringLiteral("http://%1:%2/").arg(host).arg(web->server().port())));
        // Every cookie the store takes reaches the dialog, kept or not: wait
        // for it, so that the next one is not mistaken for it.
        QTRY_VERIFY_WITH_TIMEOUT(d.cookieEvents > before, 30000);
    }

private slots:
    void init()
    {
        web.reset(new LYFakeInkeWeb);
        QVERIFY(web->listen());
        appData.reset(new LYTest::LYTempAppData);
        appData->writeServices({{QStringLiteral("inke.web"), web->origin()},
                                {QStringLiteral("inke.openapi"), web->origin()},
                                {QStringLiteral("inke.pay"), web->origin()}});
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
        const QString title = LYTranslation::instance()->getTranlation(QStringLiteral("LYInkeLogingTiltle"));
        QCOMPARE(d.windowTitle(), title);
        const QString setUp = d.setUpDifference();
        QVERIFY2(setUp.isEmpty(), qPrintable(setUp));
        QVERIFY(!d.pending());
        QCOMPARE(web->server().requestCount(), 0);
    }

    // The live-start page, fetched by the dialog, with the style at its end,
    // shown at its own address.
    void pageShownWithItsStyle()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        QCOMPARE(web->requests(QStringLiteral("/live_flow.html")).size(), 1);
        QWebEnginePage *page = d.view()->page();
        QCOMPARE(LYTest::runPageScript(page, QStringLiteral("getComputedStyle(document.body).overflow")).toString(),
                 QStringLiteral("hidden"));
        QCOMPARE(LYTest::runPageScript(page, QStringLiteral("location.href")).toString(),
                 web->origin() + QStringLiteral("/live_flow.html"));
        QCOMPARE(InkeLogin::preparePage(QStringLiteral("<p>a</p></body></html>")),
                 QStringLiteral("<p>a</p></body></html><style>*{overflow:hidden}</style>"));
    }

    // Log in on the page: a foreign host's cookies on the way are not taken;
    // the site's are, the login shows as done at INKE_UUID, and the trigger
    // cookie starts one live start with them, whose record reaches the host
    // before the dialog closes.
    void loginStartsOneLiveStart()
    {
        LYTest::LYLogCapture log;
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        bool succeededShown = false;
        connect(d.profile()->cookieStore(), &QWebEngineCookieStore::cookieAdded, &d,
                [&] { succeededShown = succeededShown || d.pages().value(3); });
        openAndWaitForPage(d);
        LYTest::runPageScript(d.view()->page(), QStringLiteral("document.getElementById('log-in').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        QCOMPARE(web->requests(QStringLiteral("/decoy")).size(), 1);
        QCOMPARE(d.cookieText(), LYFakeInkeWeb::loginCookieText());
        QVERIFY(!d.pending());
        const QString record = records.record(0);
        QCOMPARE(field(record, "cookie"), LYFakeInkeWeb::loginCookieText() + paymentCookies());
        QCOMPARE(field(record, "rtmp"), QString::fromLatin1(LYFakeInkeWeb::kPullUrl));
        QCOMPARE(web->requests(QStringLiteral("/user/index/login")).at(0).body, QByteArray("uid=700123"));
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);
        QVERIFY(succeededShown);

        // Names are logged, values and the stream not.
        const QString text = log.text();
        QVERIFY(text.contains(QLatin1String("inke loging success!")));
        QVERIFY(text.contains(QLatin1String("INKEAPISESSION")));
        for (const char *secret : {LYFakeInkeWeb::kApiSession, LYFakeInkeWeb::kLoginInfo, LYFakeInkeWeb::kUuid,
                                   LYFakeInkeWeb::kPayToken, LYFakeInkeWeb::kStream})
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);

        // Another trigger in the same opening starts nothing.
        setCookie(d, "Hm_lpvt_again", "1");
        QTest::qWait(300);
        QCOMPARE(web->requests(QStringLiteral("/stream/get_pull_stream")).size(), 1);
        QCOMPARE(records.count(), 1);
    }

    // The trigger looks for the three session cookies; those that come after
    // it wait for the next trigger. Values are kept whole.
    void triggerNeedsTheSessionCookies()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        setCookie(d, "INKEUSERINFO", LYFakeInkeWeb::userInfoCookie(LYFakeInkeWeb::kUid));
        setCookie(d, "INKEUSERLOGININFO", "a=b==");
        setCookie(d, "Hm_lpvt_1", "1");
        setCookie(d, "INKEAPISESSION", "s");
        QTest::qWait(300);
        QVERIFY(d.pending());
        QCOMPARE(web->requests(QStringLiteral("/stream/get_stream")).size(), 0);
        // A foreign host's trigger is no trigger.
        setCookie(d, "Hm_lpvt_2", "2", QStringLiteral("localhost"));
        QTest::qWait(300);
        QVERIFY(d.pending());
        setCookie(d, "Hm_lpvt_3", "3");
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        QCOMPARE(d.cookies().value(QStringLiteral("INKEUSERLOGININFO")), QStringLiteral("a=b=="));
        QCOMPARE(d.cookieText(), QStringLiteral("Hm_lpvt_1=1;Hm_lpvt_3=3;INKEAPISESSION=s;INKEUSERINFO=")
                                     + QString::fromLatin1(LYFakeInkeWeb::userInfoCookie(LYFakeInkeWeb::kUid))
                                     + QStringLiteral(";INKEUSERLOGININFO=a=b==;"));
        // The cookie the live start had is the dialog's.
        QCOMPARE(QString::fromUtf8(web->requests(QStringLiteral("/stream/get_stream")).at(0).header("Cookie")).remove(QLatin1Char(' ')),
                 d.cookieText());
    }

    // Cookies of another host are not kept, and do not mark the login.
    void foreignCookiesIgnored()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        setCookie(d, "INKE_UUID", "x", QStringLiteral("localhost"));
        setCookie(d, "site", "1");
        QVERIFY(!d.cookies().contains(QStringLiteral("INKE_UUID")));
        QCOMPARE(d.cookies().value(QStringLiteral("site")), QStringLiteral("1"));
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
    }

    // A new opening forgets the last one's cookies and may start again.
    void reopeningStartsAfresh()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        LYTest::runPageScript(d.view()->page(), QStringLiteral("document.getElementById('log-in').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);

        openAndWaitForPage(d);
        QVERIFY(d.cookies().isEmpty());
        QVERIFY(d.cookieText().isEmpty());
        QVERIFY(d.pending());
        LYTest::runPageScript(d.view()->page(), QStringLiteral("document.getElementById('log-in').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 2, 60000);
        QCOMPARE(field(records.record(1), "cookie"), LYFakeInkeWeb::loginCookieText() + paymentCookies());
    }

    // The page cannot be had: the failure page shows and nothing starts.
    void pageFailure_data()
    {
        // 0 not found, 1 connection closed, 2 no web host, 3 the page never comes
        QTest::addColumn<int>("mode");
        QTest::newRow("not found") << 0;
        QTest::newRow("connection closed") << 1;
        QTest::newRow("no web host configured") << 2;
        QTest::newRow("page never comes") << 3;
    }
    void pageFailure()
    {
        QFETCH(int, mode);
        switch (mode) {
        case 0:
            web->server().setAnswer(QStringLiteral("/live_flow.html"), LYHttpAnswer::make(404, "gone"));
            break;
        case 1:
            web->server().setAnswer(QStringLiteral("/live_flow.html"), LYHttpAnswer::close());
            break;
        case 2:
            appData->writeServices({{QStringLiteral("inke.web"), QString()}});
            break;
        case 3:
            web->server().setAnswer(QStringLiteral("/live_flow.html"), LYHttpAnswer::stall());
            appData->writeServices({{QStringLiteral("inke.web"), web->origin()}},
                                   {{QStringLiteral("http.totalTimeoutMs"), 1500}});
            break;
        }
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        d.show();
        d.openWebGetCookie();
        QTRY_COMPARE_WITH_TIMEOUT(d.pages(), (QList<bool>{false, false, true, false}), 60000);
        QVERIFY(d.isVisible());
        QCOMPARE(records.count(), 0);
    }
};

LY_WEB_TEST_MAIN(TestInkeLogin)
#include "tst_InkeLogin.moc"
