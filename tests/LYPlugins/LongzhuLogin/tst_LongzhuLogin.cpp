// The login dialog against the fake web host in a real web view; its live
// start runs against the fake hosts and asks in a real channel dialog.
#include "LYCallbackRecords.h"
#include "LYFakeLongzhuWeb.h"
#include "LYLogCapture.h"
#include "LYLoginProbe.h"
#include "LYModalDialogs.h"
#include "LYResolveJson.h"
#include "LYTranslation.h"
#include "LYWebTestMain.h"
#include "LongzhuLive.h"
#include "LongzhuLogin.h"
#include "SessionLogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEngineCookieStore>
#include <QWebEngineSettings>

#include <memory>

using LYTest::LYFakeLongzhuWeb;
using LYTest::LYHttpAnswer;

namespace {

class Login : public LYTest::LYLoginProbe<LongzhuLogin>
{
public:
    using LYLoginProbe::LYLoginProbe;
    LongzhuLive *worker() const { return live; }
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

QPushButton *buttonWithTip(QWidget *dialog, const QString &tip)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->toolTip() == tip)
            return b;
    return nullptr;
}

bool isChannelDialog(QDialog *d)
{
    return d->inherits("LongzhuLiveChannel") && buttonWithTip(d, QStringLiteral("王者荣耀"));
}

// The channel dialog the live start opens: a category and OK, or its close button.
void answerChannelDialog(bool choose)
{
    LYTest::whenOpen(isChannelDialog, [choose](QDialog *d) {
        if (!choose) {
            d->findChild<QPushButton *>(QStringLiteral("pushButton_close"))->click();
            return;
        }
        buttonWithTip(d, QStringLiteral("英雄联盟"))->click();
        d->findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
    });
}

} // namespace

class TestLongzhuLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYTest::LYLongzhuHosts> web;
    // The debug output, which the session log copies every line to.
    std::unique_ptr<LYTest::LYLogCapture> output;

    void openAndWaitForPage(Login &d)
    {
        d.worker()->setPauses(0, 0);
        d.show();
        d.openWebGetCookie();
        QCOMPARE(d.size(), QSize(440, 520));
        // A reopened view shows the empty page the last closing left for a
        // moment: wait for the site's own.
        QVERIFY(d.waitForSitePage());
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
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
        web.reset(new LYTest::LYLongzhuHosts);
        QVERIFY(web->listen());
    }
    void cleanup()
    {
        web.reset();
    }

    void builtWithItsTitleAndFrame()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        QCOMPARE(d.windowTitle(), LYTranslation::instance()->getTranlation(QStringLiteral("LYLongzhuLogingTiltle")));
        const QString setUp = d.setUpDifference();
        QVERIFY2(setUp.isEmpty(), qPrintable(setUp));
        QVERIFY(!d.pending());
        QCOMPARE(web->web().requestCount(), 0);
    }

    // The home page, with or without its "</body>", comes with the fragment
    // that opens the login box on a white page without scroll bars.
    void homePageOpensTheLoginBox_data()
    {
        QTest::addColumn<bool>("withBodyEnd");
        QTest::newRow("before </body>") << true;
        QTest::newRow("no </body>: at the end") << false;
    }
    void homePageOpensTheLoginBox()
    {
        QFETCH(bool, withBodyEnd);
        if (!withBodyEnd) {
            QByteArray page = LYFakeLongzhuWeb::homePage();
            page.replace("</body></html>", "");
            web->web().setAnswer(QStringLiteral("/"), LYHttpAnswer::make(200, page, "text/html; charset=utf-8"));
        }
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        int homePages = 0;
        for (const LYTest::LYHttpRequest &r : web->web().requests())
            homePages += r.path == QLatin1String("/") ? 1 : 0;
        QCOMPARE(homePages, 1);
        QWebEnginePage *page = d.view()->page();
        QTRY_COMPARE_WITH_TIMEOUT(style(page, QStringLiteral("#box"), QStringLiteral("display")),
                                  QStringLiteral("block"), 30000);
        QCOMPARE(style(page, QStringLiteral("#box"), QStringLiteral("opacity")), QStringLiteral("1"));
        QCOMPARE(style(page, QStringLiteral("#box"), QStringLiteral("background-color")),
                 QStringLiteral("rgb(255, 255, 255)"));
        QCOMPARE(style(page, QStringLiteral("html"), QStringLiteral("overflow")), QStringLiteral("hidden"));
        // Relative addresses resolve against the home page.
        QCOMPARE(runJs(page, QStringLiteral("document.getElementById('login').href")).toString(),
                 web->web().urlText(QStringLiteral("/login/ok")));
    }

    // Log in on the page: a foreign site's p1u_id on the way is not taken;
    // the site's own cookies are, values whole; the live start asks for the
    // title and category, hands its record over and the dialog closes.
    void loginStartsOneLiveStart()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        output->clear();
        answerChannelDialog(true);
        runJs(d.view()->page(), QStringLiteral("document.getElementById('login').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        int decoys = 0;
        for (const LYTest::LYHttpRequest &r : web->web().requests())
            decoys += r.path == QLatin1String("/decoy") ? 1 : 0;
        QCOMPARE(decoys, 1);
        QCOMPARE(d.cookieText(), LYFakeLongzhuWeb::cookieText());
        const QString record = records.record(0);
        QCOMPARE(field(record, QStringLiteral("cookie")), LYFakeLongzhuWeb::cookieText());
        QCOMPARE(field(record, QStringLiteral("rtmp")), QString::fromLatin1(LYFakeLongzhuWeb::kPushAddress));
        const QString extra = LYResolveJson::instance()->getObject(record, QStringLiteral("extra"));
        QCOMPARE(field(extra, QStringLiteral("roomName")), QString::fromUtf8(LYFakeLongzhuWeb::kTitle));
        QCOMPARE(field(extra, QStringLiteral("rtmpType")), QStringLiteral("21"));
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);

        // The login is logged; the cookies and the stream key are not.
        const QString log = output->text();
        QVERIFY(log.contains(QStringLiteral("longzhu loging success!")));
        for (const char *secret : {LYFakeLongzhuWeb::kP1uId, LYFakeLongzhuWeb::kSession, LYFakeLongzhuWeb::kVisitor,
                                   LYFakeLongzhuWeb::kStreamKey, LYFakeLongzhuWeb::kStreamQuery})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);

        // A p1u_id that comes again in the same opening only updates the map.
        const int before = d.cookieEvents;
        d.profile()->cookieStore()->setCookie(QNetworkCookie("p1u_id", "again"), web->web().url(QStringLiteral("/")));
        QTRY_VERIFY_WITH_TIMEOUT(d.cookieEvents > before, 30000);
        QCOMPARE(d.cookies().value(QStringLiteral("p1u_id")), QStringLiteral("again"));
        QTest::qWait(200);
        QCOMPARE(web->user().requests().size(), 2);
        QCOMPARE(records.count(), 1);
    }

    // Closing the channel dialog ends the live start without a record; the
    // login stays on its succeeded page.
    void closingTheChannelDialog()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        answerChannelDialog(false);
        runJs(d.view()->page(), QStringLiteral("document.getElementById('login').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(d.worker()->pendingJobs() == 0 && !d.pending(), true, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(LYTest::openDialog() == &d, 30000);
        QCOMPARE(records.count(), 0);
        QVERIFY(d.isVisible());
        QCOMPARE(d.pages(), (QList<bool>{false, false, false, true}));
        // The settings page was read (by the start and the dialog), nothing posted.
        for (const LYTest::LYHttpRequest &r : web->anchor().requests())
            QCOMPARE(r.method, QByteArray("GET"));
    }

    // A new opening forgets the last one's cookies and may start again.
    void reopeningStartsAfresh()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndWaitForPage(d);
        answerChannelDialog(true);
        runJs(d.view()->page(), QStringLiteral("document.getElementById('login').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);

        web->web().setAnswer(QStringLiteral("/login/done"),
                             LYHttpAnswer::make(200, "<p>x</p>", "text/html").cookie("p1u_id=8; Path=/"));
        openAndWaitForPage(d);
        QVERIFY(d.cookies().isEmpty());
        QVERIFY(d.cookieText().isEmpty());
        QVERIFY(d.pending());
        answerChannelDialog(true);
        runJs(d.view()->page(), QStringLiteral("document.getElementById('login').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 2, 60000);
        QCOMPARE(field(records.record(1), QStringLiteral("cookie")), QStringLiteral("p1u_id=8;"));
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
            web->web().setAnswer(QStringLiteral("/"), LYHttpAnswer::make(404, "gone"));
            break;
        case 1:
            web->web().setAnswer(QStringLiteral("/"), LYHttpAnswer::close());
            break;
        case 2:
            web->appData().writeServices({{QStringLiteral("longzhu.web"), QString()}});
            break;
        case 3:
            web->web().setAnswer(QStringLiteral("/"), LYHttpAnswer::stall());
            web->appData().writeServices(web->addresses(), {{QStringLiteral("http.totalTimeoutMs"), 1500}});
            break;
        }
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        d.show();
        d.openWebGetCookie();
        QTRY_COMPARE_WITH_TIMEOUT(d.pages(), (QList<bool>{false, false, true, false}), 60000);
        QCOMPARE(d.size(), QSize(400, 530));
        QVERIFY(d.isVisible());
        QCOMPARE(records.count(), 0);
    }

    void pagePreparation_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("prepared");
        const QString f = LongzhuLogin::pageFragment();
        QTest::newRow("first </body>") << QStringLiteral("<body>a</body><body>b</body>")
                                      << QStringLiteral("<body>a") + f + QStringLiteral("</body><body>b</body>");
        QTest::newRow("none") << QStringLiteral("<p>cut") << QStringLiteral("<p>cut") + f;
        QTest::newRow("empty") << QString() << f;
    }
    void pagePreparation()
    {
        QFETCH(QString, page);
        QFETCH(QString, prepared);
        QCOMPARE(LongzhuLogin::preparePage(page), prepared);
    }
};

LY_WEB_TEST_MAIN(TestLongzhuLogin)

#include "tst_LongzhuLogin.moc"
