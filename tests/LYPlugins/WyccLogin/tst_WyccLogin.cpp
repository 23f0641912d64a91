// The login dialog against the fake web host in a real web view, its
// account look-up and live start against the same fake.
#include "LYCallbackRecords.h"
#include "LYFakeWyccWeb.h"
#include "LYLogCapture.h"
#include "LYLoginProbe.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTranslation.h"
#include "LYWebTestMain.h"
#include "SessionLogFile.h"
#include "WyccAccountPage.h"
#include "WyccLive.h"
#include "WyccLogin.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using LYTest::LYFakeWyccWeb;
using LYTest::LYHttpAnswer;

namespace {

using Login = LYTest::LYLoginProbe<WyccLogin>;

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

QString notAllowed()
{
    return LYTranslation::instance()->getTranlation(QStringLiteral("LYNotAllowLive"));
}

// The record of a refusal: the six keys, the not-allowed text, the rest as given.
void checkRefusal(const QString &record, const QString &roomUrl, const QString &icon, const QString &name)
{
    // QJsonObject::keys() comes back sorted, so the expected list is alphabetical whatever order
    // the record was written in. Comparing whole lists also catches a key too many, and proves
    // that rtmp and code are present before their values are compared with an empty text.
    QCOMPARE(QJsonDocument::fromJson(record.toUtf8()).object().keys(),
             (QStringList{"code", "errorMsg", "iconUrl", "roomUrl", "rtmp", "uname"}));
    QCOMPARE(field(record, "rtmp"), QString());
    QCOMPARE(field(record, "code"), QString());
    QCOMPARE(field(record, "roomUrl"), roomUrl);
    QCOMPARE(field(record, "iconUrl"), icon);
    QCOMPARE(field(record, "uname"), name);
    QCOMPARE(field(record, "errorMsg"), notAllowed());
}

} // namespace

// The tests share members that init() rebuilds, the temporary app data and a listening fake host,
// so requests counted in one test never include those of another. The log capture alone lives for
// the whole run.
class TestWyccLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYTest::LYTempAppData> appData;
    std::unique_ptr<LYFakeWyccWeb> web;
    std::unique_ptr<LYTest::LYLogCapture> output;

    // Takes a fresh dialog from shown to the click on the login button and returns without waiting
    // for the outcome; the calling test waits for its own sign of it, a record or a bridge call. A
    // failed check ends this helper and marks the test failed, but does not by itself stop the
    // caller.
    void openAndLogIn(Login &d)
    {
        d.show();
        d.openWebGetCookie();
        QCOMPARE(d.size(), QSize(570, 458));
        QVERIFY(d.waitForSitePage());
        // The login script opened the form and hid the header.
        QTRY_COMPARE_WITH_TIMEOUT(LYTest::runPageScript(d.view()->page(),
                                                        "document.getElementById('login-box').style.display")
                                      .toString(),
                                  QStringLiteral("block"), 30000);
        QCOMPARE(LYTest::runPageScript(d.view()->page(), "document.getElementById('header').style.display").toString(),
                 QStringLiteral("none"));
        LYTest::runPageScript(d.view()->page(), QStringLiteral("document.getElementById('log-in').click()"));
    }

    // Matches the exact path; the comparison adds 1 or 0, so a path never asked for gives 0.
    int requestsTo(const QString &path)
    {
        int n = 0;
        for (const auto &r : web->server().requests())
            n += r.path == path;
        return n;
    }

private slots:
    void initTestCase()
    {
        QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).path());
        output.reset(new LYTest::LYLogCapture);
    }
    void cleanupTestCase() { output.reset(); }

    // The order matters: the host must be listening before its origin can be written to the
    // services, and that entry must be there before a test builds a dialog or a live object. The
    // log is cleared last, so the tests do not search what set-up printed.
    void init()
    {
        appData.reset(new LYTest::LYTempAppData);
        web.reset(new LYFakeWyccWeb);
        QVERIFY(web->listen());
        appData->writeServices({{QStringLiteral("wycc.web"), web->origin()}});
        output->clear();
    }
    void cleanup()
    {
        web.reset();
        appData.reset();
    }

    void accountStates_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("certified");
        QTest::addColumn<QString>("ccId");
        const QString anchor = LYTranslation::instance()->getTranlation(QStringLiteral("LYIsWebAnchor"));
        const QString block = QStringLiteral("<div class=\"pc-anchor\">");
        QTest::newRow("certified, link after") << block + "\r\n\t\t" + anchor + "<a href=\"x\">go</a></div>config.myCcId = 42;"
                                               << true << "42";
        // The first block holds the anchor text and the second another state, so a reader that
        // stopped at the first would call this account certified.
        QTest::newRow("the last block counts") << block + anchor + "</div>" + block + "\r\n\t\t申请<a href=\"x\"></a>"
                                               << false << "";
        QTest::newRow("other state") << block + "申请成为主播<a href=\"x\">" << false << "";
        QTest::newRow("no block") << anchor << false << "";
        // The two results are independent: the account counts as certified, yet an id that is not
        // plain digits is dropped whole, giving an empty ccId and not a part such as 1.
        QTest::newRow("number not digits") << block + anchor + "<a href=\"x\">config.myCcId = '1/../x';" << true << "";
        QTest::newRow("empty page") << QString() << false << "";
    }
    void accountStates()
    {
        QFETCH(QString, page);
        const WyccAccountPage::Account a = WyccAccountPage::read(page);
        QTEST(a.certified, "certified");
        QTEST(a.ccId, "ccId");
    }

    void pagePreparation()
    {
        // Two body ends show that the scripts go in before the first one, the given text in its
        // own script element ahead of the bootstrap. With no body end, as in the next check, the
        // page comes back unchanged; the login script is simply appended and needs no such mark.
        QCOMPARE(WyccLogin::roomPage("<body>a</body><body>b</body>", "C"),
                 QStringLiteral("<body>a<script>C</script><script>") + WyccLogin::roomBootstrap()
                     + QStringLiteral("</script></body><body>b</body>"));
        QCOMPARE(WyccLogin::roomPage("<p>no end", "C"), QStringLiteral("<p>no end"));
        QCOMPARE(WyccLogin::loginPage("<p>x</p>"), QStringLiteral("<p>x</p>") + WyccLogin::loginScript());
    }

    void builtWithItsTitleAndFrame()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        QCOMPARE(d.windowTitle(), QStringLiteral("网易CC账号绑定"));
        const QString setUp = d.setUpDifference();
        QVERIFY2(setUp.isEmpty(), qPrintable(setUp));
        QCOMPARE(web->server().requestCount(), 0);
    }

    // Not a web anchor: the foreign site's cookies are not taken, the
    // platform's are, values whole; one refusal record, and the dialog closes.
    void notAnAnchorGetsOneRefusal()
    {
        web->setAnchor(false);
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        openAndLogIn(d);
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 60000);
        checkRefusal(records.record(0), QString(), QString(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);
        // The foreign page was really asked for, which gives the cookie comparison below its
        // meaning: its cookies were left out, not just never offered.
        QCOMPARE(requestsTo("/login/foreign"), 1);
        QCOMPARE(d.cookieText(), LYFakeWyccWeb::cookieText());
        QCOMPARE(d.cookies().value("userinfo"), QString::fromLatin1(LYFakeWyccWeb::kUserInfo));
        QCOMPARE(requestsTo("/user/info/"), 1);
        for (const auto &r : web->server().requests()) {
            if (r.path == QLatin1String("/user/info/"))
                QCOMPARE(QString::fromUtf8(r.header("Cookie")), LYFakeWyccWeb::cookieText());
        }
        // The count was already 1 above; the pause gives a late second record time to show up.
        QTest::qWait(300);
        QCOMPARE(records.count(), 1);

        const QString log = output->text();
        // Finding this line proves that the capture worked; without it the search for absent
        // cookie values would also pass on an empty log.
        QVERIFY(log.contains(QStringLiteral("wycc loging success!")));
        for (const char *secret : {LYFakeWyccWeb::kUserInfo, LYFakeWyccWeb::kSession})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);
    }

    // A web anchor: the user's own room page, whose bootstrap calls the
    // bridge; no record, the dialog stays.
    void anchorSeesTheRoomPage()
    {
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        QVERIFY(!d.view()->page()->webChannel());
        openAndLogIn(d);
        QTRY_VERIFY_WITH_TIMEOUT(d.bridge()->calls() >= 1, 60000);
        QTest::qWait(300);
        QCOMPARE(d.bridge()->calls(), 1);
        QCOMPARE(d.stage(), 2);
        QCOMPARE(d.userRoomUrl(), web->url(QStringLiteral("/361433")));
        // The room page widens the dialog by 1000 from the 570 checked in openAndLogIn() and
        // leaves the height alone.
        QCOMPARE(d.size(), QSize(1570, 458));
        QCOMPARE(requestsTo("/361433"), 1);
        QVERIFY(d.view()->page()->webChannel());
        QVERIFY(d.isVisible());
        QCOMPARE(records.count(), 0);
        // The page reaches only the bridge's two calls (and the channel's own
        // helpers), nothing of the dialog.
        QStringList methods = LYTest::runPageScript(d.view()->page(),
                                                    "Object.keys(WYCC).filter(function(k){return typeof WYCC[k]"
                                                    "==='function';}).map(function(k){return k.split('(')[0];})")
                                  .toStringList();
        // Cutting at the bracket reduces a key that carries a signature to its bare name, which
        // can then repeat another key. Sorting makes the comparison independent of the order of
        // the keys.
        methods.removeDuplicates();
        methods.sort();
        QCOMPARE(methods, (QStringList{"deleteLater", "propertyUpdate", "reciveDMMsg", "recvRtmpAndCode",
                                       "signalEmitted", "unwrapProperties", "unwrapQObject"}));
        QVERIFY(output->text().contains(QStringLiteral("recvRtmpAndCode")));

        // A new opening takes the channel away until the room page shows again.
        d.openWebGetCookie();
        QVERIFY(!d.view()->page()->webChannel());
        QCOMPARE(d.stage(), 1);
    }

    void startLiveRefuses_data()
    {
        QTest::addColumn<QString>("cookie");
        QTest::addColumn<bool>("read");
        QTest::newRow("with a cookie") << LYFakeWyccWeb::cookieText() << true;
        QTest::newRow("not an anchor") << WyccLive::notLive() << false;
    }
    void startLiveRefuses()
    {
        QFETCH(QString, cookie);
        QFETCH(bool, read);
        LYTest::LYCallbackRecords records;
        {
            WyccLive live(records.callback());
            live.startLive(cookie);
            // A user who is no anchor is answered at once, on the caller's
            // thread; a cookie is read on the worker's.
            QCOMPARE(records.count(), read ? 0 : 1);
            // A second start right behind the first must give a record of its own, neither dropped
            // nor merged; hence the two records and, with a cookie, the two account requests
            // counted below.
            live.startLive(cookie);
            QTRY_COMPARE_WITH_TIMEOUT(records.count(), 2, 30000);
            for (int i = 0; i < 2; ++i)
                QCOMPARE(records.thread(i) == QThread::currentThread(), !read);
        }
        for (int i = 0; i < 2; ++i) {
            // The fake stays in its default state here, the one that gives anchorSeesTheRoomPage()
            // its room, and still the start is refused. With a cookie the account was read, so the
            // record carries room, avatar and name; without one there is nothing to fill in.
            if (read)
                checkRefusal(records.record(i), web->url(QStringLiteral("/361433")),
                             QString::fromLatin1(LYFakeWyccWeb::kAvatar), QString::fromUtf8(LYFakeWyccWeb::kNick));
            else
                checkRefusal(records.record(i), QString(), QString(), QString());
        }
        QCOMPARE(requestsTo("/user/info/"), read ? 2 : 0);
    }

    void homePageFailure_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("not found") << 0;
        QTest::newRow("no web host configured") << 1;
    }
    void homePageFailure()
    {
        QFETCH(int, mode);
        // Either fault is in place before the dialog exists: mode 0 keeps the host up but answers
        // the home page with 404, mode 1 leaves the dialog without a host address.
        if (mode == 0)
            web->server().setAnswer(QStringLiteral("/"), LYHttpAnswer::make(404, "gone"));
        else
            appData->writeServices({{QStringLiteral("wycc.web"), QString()}});
        LYTest::LYCallbackRecords records;
        Login d(records.callback());
        d.show();
        d.openWebGetCookie();
        // Both faults must end in the same four-entry list; the wait compares the whole list, so
        // it goes on until the fourth entry is in.
        QTRY_COMPARE_WITH_TIMEOUT(d.pages(), (QList<bool>{false, false, true, false}), 60000);
        QCOMPARE(records.count(), 0);
    }
};

LY_WEB_TEST_MAIN(TestWyccLogin)
#include "tst_WyccLogin.moc"
