// The login dialog against the fake web host in a real web view, with the
// live start it makes and the channel dialog that start shows.
#include "ChushouLiveChannel.h"
#include "ChushouLogin.h"
#include "LYCallbackRecords.h"
#include "LYChannelForm.h"
#include "LYChushouWebRig.h"
#include "LYFakeChushouWeb.h"
#include "LYLogCapture.h"
#include "LYLoginProbe.h"
#include "LYModalDialogs.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTranslation.h"
#include "LYWebTestMain.h"
#include "SessionLogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QPushButton>
#include <QWebEngineCookieStore>
#include <QWebEngineSettings>

#include <memory>

using LYTest::LYFakeChushouWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

class Login : public LYTest::LYLoginProbe<ChushouLogin>
{
public:
    using LYLoginProbe::LYLoginProbe;
    bool isArmed() const { return armed; }
    bool succeededShown = false;
    void cookieAddedSlots(const QNetworkCookie &cookie) override
    {
        LYLoginProbe::cookieAddedSlots(cookie);
        succeededShown = succeededShown || !loginSucceedWidget->isHidden();
    }
};

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

QString style(QWebEnginePage *page, const QString &selector, const QString &property)
{
    return LYTest::runPageScript(
               page, QStringLiteral("getComputedStyle(document.querySelector('%1')).getPropertyValue('%2')")
                         .arg(selector, property))
        .toString();
}

// The channel dialog of the live start, once it has loaded its page.
bool channelLoaded(QDialog *d)
{
    const LYTest::LYChannelForm form(d);
    return qobject_cast<ChushouLiveChannel *>(d) && form.isComplete() && form.pages->currentIndex() == 0;
}

} // namespace

class TestChushouLogin : public QObject
{
    Q_OBJECT

    LYTest::LYChushouWebRig rig;
    // The debug output, which the session log copies every line to.
    std::unique_ptr<LYTest::LYLogCapture> output;

    QUrl home() const { return rig.web->web().url(QStringLiteral("/home.htm")); }

    void openAndWaitForPage(Login &d)
    {
        d.show();
        d.openWebGetCookie();
        QCOMPARE(d.size(), QSize(430, 486));
        QVERIFY(d.waitForSitePage());
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
    }

    // A cookie of the platform's own site.
    void setSiteCookie(Login &d, const QByteArray &name, const QByteArray &value)
    {
        d.profile()->cookieStore()->setCookie(QNetworkCookie(name, value), home());
    }

private slots:
    void initTestCase()
    {
        QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).path());
        output.reset(new LYTest::LYLogCapture);
    }
    void cleanupTestCase() { output.reset(); }

    void init() { QVERIFY(rig.start()); }
    void cleanup() { rig.stop(); }

    void builtWithItsTitleAndFrame()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        QCOMPARE(d.windowTitle(), LYTranslation::instance()->getTranlation(QStringLiteral("LYChushouLogingTiltle")));
        const QString setUp = d.setUpDifference();
        QVERIFY2(setUp.isEmpty(), qPrintable(setUp));
        QCOMPARE(rig.web->web().requestCount(), 0);
    }

    // The home page comes with the script after it: on load it opens the
    // login form and hides the rest of the site and the scroll bars.
    void homePageOpensTheLoginForm()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        QCOMPARE(rig.web->requests(QStringLiteral("/home.htm")).size(), 1);
        QWebEnginePage *page = d.view()->page();
        QTRY_COMPARE_WITH_TIMEOUT(style(page, QStringLiteral("#box"), QStringLiteral("display")),
                                  QStringLiteral("block"), 30000);
        for (const char *hidden : {".cs_header", ".modal_mask", ".posterBlock", ".eventNotice_block", ".bigContainer",
                                   ".right_float_block", ".footer"})
            QCOMPARE(style(page, QLatin1String(hidden), QStringLiteral("display")), QStringLiteral("none"));
        QCOMPARE(style(page, QStringLiteral("html"), QStringLiteral("overflow")), QStringLiteral("hidden"));
        QCOMPARE(d.view()->url(), home());
        QCOMPARE(LYTest::runPageScript(page, QStringLiteral("document.getElementById('login').href")).toString(),
                 rig.web->webOrigin() + QStringLiteral("/login/ok"));
        QVERIFY(d.isArmed());
        QVERIFY(d.pending());
    }

    // Log in on the page: the foreign site's cookies on the way are not
    // taken; the site's own are, whole. The login shows as done at "_t1";
    // back on the home page one live start follows, which shows the channel
    // dialog; the choice made there is announced, the record reaches the
    // host and the login dialog closes.
    void loginStartsOneLiveStart()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        LYTest::whenOpen(channelLoaded, [](QDialog *channel) {
            const LYTest::LYChannelForm form(channel);
            form.title->setText(QStringLiteral("开播啦"));
            form.buttonWithTip(QStringLiteral("户外"))->click();
            form.ok->click();
        });
        LYTest::runPageScript(d.view()->page(), QStringLiteral("document.getElementById('login').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 90000);
        QCOMPARE(rig.web->requests(QStringLiteral("/decoy")).size(), 1);
        QVERIFY(d.succeededShown);
        QCOMPARE(d.cookies().value(QStringLiteral("_t1")), QString::fromLatin1(LYFakeChushouWeb::kT1));
        QCOMPARE(d.cookies().value(QStringLiteral("sid")), QString::fromLatin1(LYFakeChushouWeb::kSid));
        QCOMPARE(d.cookieText(), LYFakeChushouWeb::cookieText());

        const QString record = records.record(0);
        QCOMPARE(field(record, QStringLiteral("cookie")), LYFakeChushouWeb::cookieText());
        QCOMPARE(field(record, QStringLiteral("code")), QString::fromLatin1(LYFakeChushouWeb::kStreamKey));
        const QString extra = LYResolveJson::instance()->getObject(record, QStringLiteral("extra"));
        QCOMPARE(field(extra, QStringLiteral("roomName")), QStringLiteral("开播啦"));
        QCOMPARE(field(extra, QStringLiteral("rtmpType")), QStringLiteral("户外"));
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);
        const QList<LYHttpRequest> online = rig.web->requests(QStringLiteral("/obs-room/online.htm"));
        QCOMPARE(online.size(), 1);
        QCOMPARE(QString::fromUtf8(online.at(0).header("Cookie")).remove(QLatin1Char(' ')),
                 LYFakeChushouWeb::cookieText());

        // The login is logged; the cookies and the stream key are not.
        const QString log = output->text();
        QVERIFY(log.contains(QStringLiteral("chushou loging success!")));
        for (const char *secret : {LYFakeChushouWeb::kA2, LYFakeChushouWeb::kT1, LYFakeChushouWeb::kSid,
                                   LYFakeChushouWeb::kStreamKey})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);
    }

    // The first load after an opening only arms, even with the cookies
    // there; the next load of the home page starts, once per opening. The
    // channel dialog's close button ends that start without a record.
    void firstLoadOnlyArms()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        rig.web->web().setAnswer(QStringLiteral("/home.htm"),
                             [] {
                                 LYHttpAnswer slow = LYHttpAnswer::make(200, "<html><body>home</body></html>",
                                                                        "text/html; charset=utf-8");
                                 slow.pieceSize = 10;
                                 slow.pieceDelayMs = 300;
                                 return slow;
                             }());
        d.show();
        d.openWebGetCookie();
        setSiteCookie(d, "_a2", "q==");
        setSiteCookie(d, "sm_test_cookie_enable", "1");
        QTRY_COMPARE_WITH_TIMEOUT(d.cookies().size(), 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!d.view()->isHidden(), 60000);
        QVERIFY(d.isArmed());
        QVERIFY(d.pending());
        QTest::qWait(300);
        QCOMPARE(rig.web->requests(QStringLiteral("/anchor/obs.htm")).size(), 0);

        bool channelShown = false;
        LYTest::whenOpen(channelLoaded, [&channelShown](QDialog *channel) {
            channelShown = true;
            LYTest::LYChannelForm(channel).close->click();
        });
        d.view()->load(home());
        QTRY_VERIFY_WITH_TIMEOUT(channelShown, 60000);
        QVERIFY(!d.pending());
        QCOMPARE(d.cookieText(), QStringLiteral("_a2=q==;sm_test_cookie_enable=1;"));
        // The live start's reading and the dialog's, with the cookie.
        const QList<LYHttpRequest> anchor = rig.web->requests(QStringLiteral("/anchor/obs.htm"));
        QCOMPARE(anchor.size(), 2);
        for (const LYHttpRequest &r : anchor)
            QCOMPARE(QString::fromUtf8(r.header("Cookie")).remove(QLatin1Char(' ')),
                     QStringLiteral("_a2=q==;sm_test_cookie_enable=1;"));

        // Another load of the home page starts nothing more.
        const int pages = rig.web->requests(QStringLiteral("/home.htm")).size();
        d.view()->load(home());
        QTRY_VERIFY_WITH_TIMEOUT(rig.web->requests(QStringLiteral("/home.htm")).size() > pages, 30000);
        QTest::qWait(1500);
        QCOMPARE(records.count(), 0);
        QCOMPARE(rig.web->requests(QStringLiteral("/anchor/obs.htm")).size(), 2);
        QCOMPARE(rig.web->requests(QStringLiteral("/obs-room/online.htm")).size(), 0);
        QVERIFY(d.isVisible());
    }

    // With the cookies there, a load of any other address starts nothing;
    // neither does a foreign site's marker cookie count.
    void otherPagesAndSitesStartNothing()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        setSiteCookie(d, "sm_test_cookie_enable", "1");
        d.profile()->cookieStore()->setCookie(QNetworkCookie("_t1", "foreign"),
                                              QUrl(QStringLiteral("http://localhost:%1/").arg(rig.web->web().port())));
        QTRY_COMPARE_WITH_TIMEOUT(d.cookieEvents, 2, 30000);
        QCOMPARE(d.cookies().keys(), QStringList{QStringLiteral("sm_test_cookie_enable")});
        QVERIFY(!d.succeededShown);
        rig.web->web().setAnswer(QStringLiteral("/other.htm"), LYHttpAnswer::make(200, "<p>other</p>", "text/html"));
        const QUrl other = rig.web->web().url(QStringLiteral("/other.htm"));
        d.view()->load(other);
        QTRY_COMPARE_WITH_TIMEOUT(d.view()->url(), other, 30000);
        QTest::qWait(500);
        QVERIFY(d.pending());
        QCOMPARE(rig.web->requests(QStringLiteral("/anchor/obs.htm")).size(), 0);
    }

    // Each opening forgets the last one's cookies and disarms.
    void reopeningStartsAfresh()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        setSiteCookie(d, "sid", "1");
        QTRY_COMPARE_WITH_TIMEOUT(d.cookies().size(), 1, 30000);
        d.openWebGetCookie();
        QVERIFY(d.cookies().isEmpty());
        QVERIFY(!d.isArmed());
        QVERIFY(d.pending());
        QVERIFY(d.waitForSitePage());
        QVERIFY(d.cookies().isEmpty());
    }

    // The home page cannot be had: the failure page shows, nothing starts.
    void homePageFailure_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("not found") << 0;
        QTest::newRow("connection closed") << 1;
        QTest::newRow("no web host configured") << 2;
        QTest::newRow("page never comes") << 3;
    }
    void homePageFailure()
    {
        QFETCH(int, mode);
        if (mode == 0)
            rig.web->web().setAnswer(QStringLiteral("/home.htm"), LYHttpAnswer::make(404, "gone"));
        if (mode == 1)
            rig.web->web().setAnswer(QStringLiteral("/home.htm"), LYHttpAnswer::close());
        if (mode == 2)
            rig.appData->writeServices({{QStringLiteral("chushou.web"), QString()}});
        if (mode == 3) {
            rig.web->web().setAnswer(QStringLiteral("/home.htm"), LYHttpAnswer::stall());
            rig.appData->writeServices({}, {{QStringLiteral("http.totalTimeoutMs"), 1500}});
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

LY_WEB_TEST_MAIN(TestChushouLogin)
#include "tst_ChushouLogin.moc"
