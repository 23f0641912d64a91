#include "LYCallbackRecords.h"
#include "LYFakeZhanqiWeb.h"
#include "LYLogCapture.h"
#include "LYLoginProbe.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestCa.h"
#include "LYTranslation.h"
#include "LYWebTestMain.h"
#include "SessionLogFile.h"
#include "ZhanqiLogin.h"
#include "ZhanqiWebHost.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkCookie>
#include <QSettings>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

using LYTest::LYFakeZhanqiWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

const ZhanqiLiveStart::Timing kFast{3, 50};

// The platform's page in small: the decoration the dialog hides, a stand-in
// for the page's selector library, and the login form's place.
const QByteArray kLoginPage =
    "<html><head><script>"
    "function $(s){var n=document.querySelectorAll(s);"
    "return {css:function(k,v){n.forEach(function(e){e.style.setProperty(k,v);});}};}"
    "</script></head><body><div class=\"topBar-bg\">bar</div><div class=\"footArea\">foot</div>"
    "<form>login</form></body><!-- </body> --></html>";

using Login = LYTest::LYLoginProbe<ZhanqiLogin>;
using Records = LYTest::LYCallbackRecords;
using LYTest::runPageScript;

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

// The site sets its session cookies as a browser login would, the marker last.
LYHttpAnswer loggedIn(const QByteArray &uid)
{
    return LYHttpAnswer::make(200, "<html><body>welcome</body></html>", "text/html; charset=utf-8")
        .cookie("PHPSESSID=sess42; Path=/")
        .cookie("token=YWJjZA==; Path=/; HttpOnly")
        .cookie("tj_uid=" + uid + "; Path=/");
}

} // namespace

class TestZhanqiLogin : public QObject
{
    Q_OBJECT

    LYFakeZhanqiWeb *web = nullptr;
    LYTest::LYTempAppData *appData = nullptr;
    // The debug output, which the session log copies every line to.
    std::unique_ptr<LYTest::LYLogCapture> output;

    void openAndWaitForPage(Login &d)
    {
        d.show();
        d.openWebGetCookie();
        QCOMPARE(d.size(), QSize(700, 450));
        QVERIFY(d.waitForSitePage());
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
    }

private slots:
    void initTestCase()
    {
        // The session log copies to the debug output only while its file opens.
        QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).path());
        output.reset(new LYTest::LYLogCapture);
    }
    void cleanupTestCase() { output.reset(); }

    void init()
    {
        web = new LYFakeZhanqiWeb;
        QVERIFY(web->listen());
        web->server().setAnswer("/common/login.html", LYHttpAnswer::make(200, kLoginPage, "text/html; charset=utf-8"));
        web->server().setAnswer("/login/ok", loggedIn("uid7"));
        appData = new LYTest::LYTempAppData;
        appData->writeServices({{QStringLiteral("zhanqi.web"), web->origin()}});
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
        Records records;
        Login d(records.callback(), nullptr, kFast);
        const QString title = LYTranslation::instance()->getTranlation(QStringLiteral("LYZhanqiLogingTiltle"));
        QCOMPARE(d.windowTitle(), title);
        const QString setUp = d.setUpDifference();
        QVERIFY2(setUp.isEmpty(), qPrintable(setUp));
        QVERIFY(!d.pending());
        QCOMPARE(web->server().requestCount(), 0);
    }

    // Log in on the page: only the platform's cookies are taken, one live
    // start follows with them, its record reaches the host and the dialog closes.
    void loginStartsOneLiveStart()
    {
        Records records;
        Login d(records.callback(), nullptr, kFast);
        openAndWaitForPage(d);

        // The page's decoration is hidden by the inserted script (inserted
        // once, before the first end of the body).
        QCOMPARE(runPageScript(d.view()->page(), QStringLiteral("getComputedStyle(document.querySelector('.footArea')).display")),
                 QVariant(QStringLiteral("none")));
        QCOMPARE(runPageScript(d.view()->page(), QStringLiteral("document.querySelectorAll('script').length")), QVariant(2));

        // Cookies of other sites, one of them a login marker, another with
        // the platform's name in its domain.
        QWebEngineCookieStore *store = d.profile()->cookieStore();
        store->setCookie(QNetworkCookie("tj_uid", "forged"), QUrl(QStringLiteral("http://localhost/")));
        store->setCookie(QNetworkCookie("zhanqi_sid", "other"), QUrl(QStringLiteral("http://zhanqi.tv.example/")));
        QTRY_COMPARE_WITH_TIMEOUT(d.cookieEvents, 2, 30000);
        QVERIFY(d.cookies().isEmpty());
        QVERIFY(d.pending());

        // The page's own script logs in; the address is relative to the login page.
        runPageScript(d.view()->page(), QStringLiteral("location.href = '/login/ok'"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        const QString expected = QStringLiteral("PHPSESSID=sess42;tj_uid=uid7;token=YWJjZA==;");
        QCOMPARE(d.cookieText(), expected);
        QCOMPARE(field(records.record(0), QStringLiteral("cookie")), expected);
        QCOMPARE(field(records.record(0), QStringLiteral("rtmp")), QString::fromLatin1(LYFakeZhanqiWeb::kRtmp));
        QCOMPARE(field(records.record(0), QStringLiteral("code")), QString::fromLatin1(LYFakeZhanqiWeb::kVideoId));
        QCOMPARE(LYResolveJson::instance()->getObject(records.record(0), QStringLiteral("extra")).simplified(),
                 QStringLiteral("{ }"));
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);
        // The login is logged, its cookies and the stream key are not.
        const QString log = output->text();
        QVERIFY(log.contains(QStringLiteral("zhanqi loging success!")));
        for (const char *secret : {"sess42", "uid7", "YWJjZA", LYFakeZhanqiWeb::kVideoId})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);

        const QList<LYHttpRequest> starts = web->requests(LYFakeZhanqiWeb::startLivePath());
        QCOMPARE(starts.size(), 1);
        QCOMPARE(QString::fromUtf8(starts.at(0).header("Cookie")).remove(QLatin1Char(' ')), expected);

        // A marker that comes again in the same opening starts nothing.
        const int before = d.cookieEvents;
        store->setCookie(QNetworkCookie("tj_uid", "again"), web->server().url(QStringLiteral("/")));
        QTRY_VERIFY_WITH_TIMEOUT(d.cookieEvents > before, 30000);
        QCOMPARE(d.cookies().value(QStringLiteral("tj_uid")), QStringLiteral("again"));
        QCOMPARE(web->requests(LYFakeZhanqiWeb::startLivePath()).size(), 1);
        QCOMPARE(records.count(), 1);
    }

    // A new opening forgets the last one's cookies and may start again.
    void reopeningStartsAfresh()
    {
        Records records;
        Login d(records.callback(), nullptr, kFast);
        openAndWaitForPage(d);
        runPageScript(d.view()->page(), QStringLiteral("location.href = '/login/ok'"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);

        web->server().setAnswer("/login/ok", LYHttpAnswer::make(200, "<p>x</p>", "text/html").cookie("tj_uid=uid8; Path=/"));
        openAndWaitForPage(d);
        QVERIFY(d.cookies().isEmpty());
        QVERIFY(d.cookieText().isEmpty());
        QVERIFY(d.pending());
        runPageScript(d.view()->page(), QStringLiteral("location.href = '/login/ok'"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 2, 60000);
        // The profile's old cookies are gone: only the new marker is sent.
        QCOMPARE(field(records.record(1), QStringLiteral("cookie")), QStringLiteral("tj_uid=uid8;"));
        QCOMPARE(web->requests(LYFakeZhanqiWeb::startLivePath()).size(), 2);
    }

    // The plug-in's default web host, with no services.ini at all.
    void defaultWebHost()
    {
        LYTest::LYTempAppData noFile;
        QCOMPARE(ZhanqiWebHost::origin(), QStringLiteral("https://www.zhanqi.tv"));
    }

    // The web host over HTTPS, trusted through the configured CA file.
    void loginPageOverHttps()
    {
        LYTest::LYTestCa ca;
        QVERIFY2(ca.isValid(), qPrintable(ca.errorString()));
        LYFakeZhanqiWeb tls;
        QVERIFY(tls.listenTls(ca.serverCertificate(), ca.serverKey()));
        tls.server().setAnswer("/common/login.html", LYHttpAnswer::make(200, kLoginPage, "text/html; charset=utf-8"));
        appData->writeServices({{QStringLiteral("zhanqi.web"), tls.origin()}});
        QSettings(appData->file(QStringLiteral("Deveruv/services.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("TLS/caFile"), ca.caCertPath());
        QVERIFY(tls.origin().startsWith(QLatin1String("https://")));

        Records records;
        Login d(records.callback(), nullptr, kFast);
        openAndWaitForPage(d);
        QCOMPARE(tls.requests(QStringLiteral("/common/login.html")).size(), 1);
    }

    // The login page cannot be had: the failure page shows and nothing starts.
    void loginPageFailure_data()
    {
        // 0 not found, 1 connection closed, 2 untrusted TLS, 3 no web host,
        // 4 the page never comes
        QTest::addColumn<int>("mode");
        QTest::newRow("not found") << 0;
        QTest::newRow("connection closed") << 1;
        QTest::newRow("untrusted certificate") << 2;
        QTest::newRow("no web host configured") << 3;
        QTest::newRow("page never comes") << 4;
    }

    void loginPageFailure()
    {
        QFETCH(int, mode);
        LYTest::LYTestCa ca;
        LYFakeZhanqiWeb tls;
        switch (mode) {
        case 0:
            web->server().setAnswer("/common/login.html", LYHttpAnswer::make(404, "gone"));
            break;
        case 1:
            web->server().setAnswer("/common/login.html", LYHttpAnswer::close());
            break;
        case 2:
            QVERIFY2(ca.isValid(), qPrintable(ca.errorString()));
            QVERIFY(tls.listenTls(ca.untrustedCertificate(), ca.untrustedKey()));
            tls.server().setAnswer("/common/login.html", LYHttpAnswer::make(200, kLoginPage, "text/html"));
            appData->writeServices({{QStringLiteral("zhanqi.web"), tls.origin()}});
            break;
        case 3:
            appData->writeServices({{QStringLiteral("zhanqi.web"), QString()}});
            break;
        case 4:
            web->server().setAnswer("/common/login.html", LYHttpAnswer::stall());
            // Short enough for the test, long enough for a loaded machine's page.
            appData->writeServices({}, {{QStringLiteral("http.totalTimeoutMs"), 1500}});
            break;
        }
        Records records;
        Login d(records.callback(), nullptr, kFast);
        d.show();
        d.openWebGetCookie();
        QTRY_COMPARE_WITH_TIMEOUT(d.pages(), (QList<bool>{false, false, true, false}), 60000);
        QCOMPARE(d.size(), QSize(530, 540));
        QVERIFY(d.isVisible());
        QCOMPARE(records.count(), 0);
        QCOMPARE(web->requests(LYFakeZhanqiWeb::startLivePath()).size(), 0);
        if (mode == 2)
            QCOMPARE(tls.server().requestCount(), 0);
    }
};

LY_WEB_TEST_MAIN(TestZhanqiLogin)

#include "tst_ZhanqiLogin.moc"
