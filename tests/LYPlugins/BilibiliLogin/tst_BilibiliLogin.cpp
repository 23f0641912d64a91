#include "BilibiliLogin.h"
#include "LYCallbackRecords.h"
#include "LYFakeBilibiliWeb.h"
#include "LYLogCapture.h"
#include "LYLoginProbe.h"
#include "LYTempAppData.h"
#include "LYTestCa.h"
#include "LYWebTestMain.h"
#include "SessionLogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QSettings>
#include <QSignalSpy>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

using LYTest::LYFakeBilibiliWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

using Login = LYTest::LYLoginProbe<BilibiliLogin>;
using LYTest::cookieOn;
using LYTest::runPageScript;

// The fake hosts and services.ini pointing at them.
struct Site
{
    LYTest::LYTempAppData appData;
    LYFakeBilibiliWeb fake;

    // Over HTTPS with cert and key when given, the test CA trusted.
    bool start(const LYTest::LYTestCa *ca = nullptr, const QSslCertificate &cert = QSslCertificate(),
               const QSslKey &key = QSslKey())
    {
        if (!ca)
            return fake.start(appData);
        if (!fake.listenTls(cert, key))
            return false;
        appData.writeServices(fake.addresses());
        QSettings(appData.file(QStringLiteral("Deveruv/services.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("TLS/caFile"), ca->caCertPath());
        return true;
    }
    // One per live start.
    QList<LYHttpRequest> liveStarts() { return LYFakeBilibiliWeb::requests(fake.api(), QStringLiteral("/i/api/liveinfo")); }
};

// Opens the login and waits until the login page has loaded in the view.
bool openLogin(Login &d)
{
    d.show();
    d.openWebGetCookie();
    return d.waitForSitePage();
}

} // namespace

class TestBilibiliLogin : public QObject
{
    Q_OBJECT
    std::unique_ptr<LYTest::LYLogCapture> m_log;
    LYTest::LYTestCa m_ca;

private slots:
    void initTestCase()
    {
        // The session log copies to the debug output only while its file opens.
        QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).path());
        m_log.reset(new LYTest::LYLogCapture(LYTest::LYLogCapture::ForwardAllButDebug));
    }
    void cleanupTestCase() { m_log.reset(); }

    void preparePage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("before the first body end") << "<body><p>x</p></body><!-- </body> -->" << "<body><p>x</p>"
                                                   << "</body><!-- </body> -->";
        QTest::newRow("no body end: appended") << "<p>short</p>" << "<p>short</p>" << "";
    }
    void preparePage()
    {
        QFETCH(QString, page);
        QFETCH(QString, before);
        QFETCH(QString, after);
        const QString script = QStringLiteral(
            "<script>$(\".z-top-container\").css(\"display\",\"none\");$(\".top-banner\").css(\"display\",\"none\");"
            "$(\".footer\").css(\"display\",\"none\");</script>");
        QCOMPARE(BilibiliLogin::preparePage(page), before + script + after);
    }

    void builtWithItsTitleAndFrame()
    {
        Site site;
        QVERIFY(site.start());
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        QCOMPARE(d.windowTitle(), QStringLiteral("bilibili账号绑定"));
        const QString setUp = d.setUpDifference();
        QVERIFY2(setUp.isEmpty(), qPrintable(setUp));
        QVERIFY(d.pending());
        QCOMPARE(site.fake.account().requestCount(), 0);
    }

    // Log in on the page: it passes another domain, which sets a cookie named
    // like the marker, then the platform's cookies, then lands on the main
    // site's root. Only the platform's cookies are taken, whole, one live
    // start follows with them, its record reaches the host and the dialog closes.
    void loginThroughThePage()
    {
        Site site;
        QVERIFY(site.start());
        m_log->clear();
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        QVERIFY(openLogin(d));
        QCOMPARE(d.size(), QSize(1000, 480));
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
        // One request of the login page (the engine may ask for an icon too).
        QCOMPARE(LYFakeBilibiliWeb::requests(site.fake.account(), QStringLiteral("/login")).size(), 1);
        // The page's decoration is hidden by the script inserted before its
        // first body end, and only there.
        QCOMPARE(runPageScript(d.view()->page(), QStringLiteral("getComputedStyle(document.querySelector('.footer')).display")),
                 QVariant(QStringLiteral("none")));
        QCOMPARE(runPageScript(d.view()->page(), QStringLiteral("document.querySelectorAll('script').length")), QVariant(2));

        runPageScript(d.view()->page(), QStringLiteral("document.getElementById('login').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 60000);
        QVERIFY(!d.pending());

        // The other domain's cookie passed through the view but was not taken.
        QStringList visited;
        for (const LYHttpRequest &r : site.fake.account().requests())
            visited << QString::fromUtf8(r.header("Host")).section(QLatin1Char(':'), 0, 0) + r.path;
        QVERIFY2(visited.contains(QStringLiteral("localhost/login/elsewhere"))
                     && visited.contains(QStringLiteral("127.0.0.1/login/done")),
                 qPrintable(visited.join(QLatin1Char(' '))));
        const QString expected = LYFakeBilibiliWeb::loginCookieText();
        QCOMPARE(d.cookieText(), expected);
        QCOMPARE(d.cookies().value(QStringLiteral("DedeUserID")), QLatin1String(LYFakeBilibiliWeb::kUid));
        const QJsonObject record = records.json(0);
        QCOMPARE(record.value("cookie").toString(), expected);
        QCOMPARE(record.value("rtmp").toString(), QLatin1String(LYFakeBilibiliWeb::kRtmpAddr));
        QCOMPARE(record.value("code").toString(), QLatin1String(LYFakeBilibiliWeb::kStreamCode));
        QCOMPARE(record.value("extra").toObject(), (QJsonObject{{"roomName", ""}, {"rtmpType", "-1"}}));
        const QList<LYHttpRequest> starts = site.liveStarts();
        QCOMPARE(starts.size(), 1);
        QCOMPARE(QString::fromUtf8(starts.at(0).header("Cookie")).remove(QLatin1Char(' ')), expected);

        // The login is logged, its cookies and the stream code are not.
        const QString log = m_log->text();
        QVERIFY(log.contains(QStringLiteral("bilibili login successed!")));
        for (const char *secret : {LYFakeBilibiliWeb::kSessData, "c1d2e3f4a5b6", "8d2e3f4a5b6c7d8e",
                                   LYFakeBilibiliWeb::kStreamCode})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);

        // The main site's root again in the same opening starts nothing.
        QSignalSpy loaded(d.view(), &QWebEngineView::loadFinished);
        d.view()->load(QUrl(site.fake.mainRoot()));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 60000);
        QCOMPARE(site.liveStarts().size(), 1);
        QCOMPARE(records.count(), 1);
    }

    // A new opening forgets the last one's cookies and may start again.
    void reopeningStartsAfresh()
    {
        Site site;
        QVERIFY(site.start());
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        QVERIFY(openLogin(d));
        runPageScript(d.view()->page(), QStringLiteral("document.getElementById('login').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 60000);

        QVERIFY(openLogin(d));
        QVERIFY(d.cookies().isEmpty());
        QVERIFY(d.cookieText().isEmpty());
        QVERIFY(d.pending());
        QCOMPARE(runPageScript(d.view()->page(), QStringLiteral("document.cookie")), QVariant(QString()));
        runPageScript(d.view()->page(), QStringLiteral("document.getElementById('login').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 2, 60000);
        QCOMPARE(records.json(1).value("cookie").toString(), LYFakeBilibiliWeb::loginCookieText());
        QCOMPARE(site.liveStarts().size(), 2);
    }

    // Cookies as the view's store reports them: taken only from the
    // platform's domain, values whole, a later one replacing an earlier; the
    // succeeded page only for the marker's name on that domain.
    void cookieRules_data()
    {
        QTest::addColumn<QStringList>("cookies"); // "name=value@domain"; the fake's host when no domain
        QTest::addColumn<QString>("taken");       // the cookie text they make
        QTest::addColumn<bool>("succeeded");
        QTest::newRow("marker") << QStringList{"DedeUserID=7", "SESSDATA=s"} << "DedeUserID=7;SESSDATA=s;" << true;
        QTest::newRow("values whole") << QStringList{"SESSDATA=a=b==", "bili_jct=%2C="}
                                      << "SESSDATA=a=b==;bili_jct=%2C=;" << false;
        QTest::newRow("later value replaces") << QStringList{"sid=1", "sid=2"} << "sid=2;" << false;
        QTest::newRow("other domains") << QStringList{"DedeUserID=7@localhost", "SESSDATA=s@.example.com",
                                                      "sid=x@x127.0.0.1"}
                                       << "" << false;
        QTest::newRow("marker only in a value") << QStringList{"x=DedeUserID=", "y=aDedeUserID=1"}
                                                << "x=DedeUserID=;y=aDedeUserID=1;" << false;
        QTest::newRow("marker's name in another name") << QStringList{"DedeUserID__ckMd5=9"} << "DedeUserID__ckMd5=9;"
                                                       << false;
    }
    void cookieRules()
    {
        QFETCH(QStringList, cookies);
        QFETCH(QString, taken);
        QFETCH(bool, succeeded);
        Site site;
        QVERIFY(site.start());
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        QVERIFY(openLogin(d));
        for (const QString &entry : cookies) {
            const QString pair = entry.section(QLatin1Char('@'), 0, 0);
            const QString domain =
                entry.contains(QLatin1Char('@')) ? entry.section(QLatin1Char('@'), 1) : QStringLiteral("127.0.0.1");
            const int eq = pair.indexOf(QLatin1Char('='));
            d.cookieAddedSlots(cookieOn(pair.left(eq), pair.mid(eq + 1), domain));
        }
        QMap<QString, QString> expected;
        for (const QString &pair : taken.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            expected.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        QCOMPARE(d.cookies(), expected);
        QCOMPARE(d.pages(), (QList<bool>{false, !succeeded, false, succeeded}));
        // Cookies alone start nothing: that waits for the main site.
        QVERIFY(d.pending());
    }

    // Only the main site's root itself, loaded, starts the live start.
    void landingAddress_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("starts");
        QTest::newRow("root") << "/" << true;
        QTest::newRow("root with a query") << "/?from=login" << false;
        QTest::newRow("a page of the site") << "/video" << false;
    }
    void landingAddress()
    {
        QFETCH(QString, path);
        QFETCH(bool, starts);
        Site site;
        QVERIFY(site.start());
        site.fake.main().setAnswer(QStringLiteral("/video"), LYHttpAnswer::make(200, "<p>v</p>", "text/html"));
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        QVERIFY(openLogin(d));
        d.cookieAddedSlots(cookieOn(QStringLiteral("DedeUserID"), QStringLiteral("7"), QStringLiteral("127.0.0.1")));
        QSignalSpy loaded(d.view(), &QWebEngineView::loadFinished);
        d.view()->load(QUrl(site.fake.mainRoot().chopped(1) + path));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 60000);
        QCOMPARE(loaded.first().first().toBool(), true);
        QCOMPARE(d.pending(), !starts);
        QCOMPARE(d.cookieText(), starts ? QStringLiteral("DedeUserID=7;") : QString());
        if (starts)
            QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
    }

    // The account host over HTTPS, trusted through the configured CA file.
    void loginPageOverHttps()
    {
        QVERIFY2(m_ca.isValid(), qPrintable(m_ca.errorString()));
        Site site;
        QVERIFY(site.start(&m_ca, m_ca.serverCertificate(), m_ca.serverKey()));
        QVERIFY(site.fake.mainRoot().startsWith(QLatin1String("https://")));
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        QVERIFY(openLogin(d));
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
        QCOMPARE(site.fake.account().requests().value(0).path, QStringLiteral("/login"));
    }

    // The login page cannot be had: the failure page shows and nothing starts.
    void loginPageUnreachable_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("not found") << "404";
        QTest::newRow("connection closed") << "close";
        QTest::newRow("untrusted certificate") << "untrusted";
        QTest::newRow("no account host") << "unset";
        QTest::newRow("page never comes") << "stall";
    }
    void loginPageUnreachable()
    {
        QFETCH(QString, fault);
        Site site;
        if (fault == QLatin1String("untrusted")) {
            QVERIFY2(m_ca.isValid(), qPrintable(m_ca.errorString()));
            QVERIFY(site.start(&m_ca, m_ca.untrustedCertificate(), m_ca.untrustedKey()));
        } else {
            QVERIFY(site.start());
        }
        if (fault == QLatin1String("404"))
            site.fake.account().setAnswer(QStringLiteral("/login"), LYHttpAnswer::make(404, "gone"));
        else if (fault == QLatin1String("close"))
            site.fake.account().setAnswer(QStringLiteral("/login"), LYHttpAnswer::close());
        else if (fault == QLatin1String("unset"))
            site.appData.writeServices({{QStringLiteral("bilibili.account"), QString()}});
        else if (fault == QLatin1String("stall")) {
            site.fake.account().setAnswer(QStringLiteral("/login"), LYHttpAnswer::stall());
            // Short enough for the test, long enough for a loaded machine's page.
            site.appData.writeServices(site.fake.addresses(), {{QStringLiteral("http.totalTimeoutMs"), 1500}});
        }
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        d.show();
        d.openWebGetCookie();
        QTRY_COMPARE_WITH_TIMEOUT(d.pages(), (QList<bool>{false, false, true, false}), 60000);
        QCOMPARE(d.size(), QSize(530, 540));
        QVERIFY(d.isVisible());
        QCOMPARE(records.count(), 0);
        QCOMPARE(site.liveStarts().size(), 0);
    }
};

LY_WEB_TEST_MAIN(TestBilibiliLogin)
#include "tst_BilibiliLogin.moc"
