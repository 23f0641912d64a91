/*
 * Runs the login dialog with its real web view against a fake that plays passport, web host and
 * API, and checks how cookies become one live start. The dialog fetches the login page, prepares
 * it and shows it; from then on cookies of the page's host are collected, and a fitting msgUnread
 * cookie starts the live start with all of them as one text. The resulting record goes to the
 * callback of Host and the dialog closes. Host and Site are declared before the dialog because
 * both must outlive it. Tests either click in the page or feed cookieAddedSlots() directly.
 */
#include "DouyuLogin.h"
#include "LYFakeDouyuWeb.h"
#include "LYLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestCa.h"
#include "LYWebTestMain.h"
#include "SessionLogFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkCookie>
#include <QSettings>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

using LYTest::LYFakeDouyuWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// Reaches the dialog's page and cookie state.
class Login : public DouyuLogin
{
public:
    using DouyuLogin::DouyuLogin;
    QWebEngineView *view() const { return webView; }
    QWebEngineProfile *profile() const { return webProfile; }
    QMap<QString, QString> captured() const { return cookieMap; }
    QString cookieText() const { return cookieString; }
    // True until a live start has been made and true again after reopening; this is what limits
    // one opening of the dialog to one start.
    bool pending() const { return startPending; }
    // The filter is filled once the login page has come and stays empty when it could not be had,
    // so it serves as the sign of the page's arrival.
    bool pageArrived() const { return !cookieFilter.isEmpty(); }
    // loading, view, failure, succeeded
    QList<bool> pages() const
    {
        // The four widgets stand for the states of the dialog, and the tests expect one at a time:
        // {false, true, false, false} is the login page in view, {false, false, true, false} the
        // failure page.
        return {!loadingWidget->isHidden(), !webView->isHidden(), !netFailureWidget->isHidden(),
                !loginSucceedWidget->isHidden()};
    }
};

// What reached the host, and whether the dialog was still open then.
struct Host
{
    // Guards the records and the open flags, so that the callback may run on another thread than
    // the one that reads them.
    QMutex lock;
    QStringList records;
    QList<bool> dialogOpen;
    QPointer<QWidget> dialog;

    // The function keeps a pointer to this Host, so the Host has to live as long as the dialog
    // that was given it. Record and open flag are added under one lock: a count of 1 means that
    // the flag for that record is there too.
    std::function<void(QString)> callback()
    {
        return [this](QString record) {
            QMutexLocker locker(&lock);
            records << record;
            dialogOpen << (dialog && dialog->isVisible());
        };
    }
    int count()
    {
        QMutexLocker locker(&lock);
        return records.size();
    }
    // The index must be below count(); callers wait for the record first. Text that is no JSON
    // object would come back as an empty object.
    QJsonObject record(int i)
    {
        QMutexLocker locker(&lock);
        return QJsonDocument::fromJson(records.at(i).toUtf8()).object();
    }
};

// The fake passport, web host and API, and services.ini pointing at them.
struct Site
{
    LYTest::LYTempAppData appData;
    LYFakeDouyuWeb fake;

    // Over HTTPS with cert and key when given, the test CA trusted.
    bool start(const LYTest::LYTestCa *ca = nullptr, const QSslCertificate &cert = QSslCertificate(),
               const QSslKey &key = QSslKey())
    {
        if (ca) {
            if (!fake.listenTls(cert, key))
                return false;
            // The settings object ends with this block and so writes the CA path to disk before
            // writeServices() runs and before a dialog could read it.
            QSettings s(appData.file(QStringLiteral("Deveruv/services.ini")), QSettings::IniFormat);
            s.setValue(QStringLiteral("TLS/caFile"), ca->caCertPath());
        } else if (!fake.listen()) {
            return false;
        }
        appData.writeServices({{QStringLiteral("douyu.passport"), fake.baseUrl()},
                               {QStringLiteral("douyu.web"), fake.baseUrl()},
                               {QStringLiteral("douyu.api"), fake.baseUrl()}});
        // Stores the room under the id of the current anchor. A test that changes the anchor does
        // so before start(), so that both carry the same id.
        fake.setRoom(fake.anchor().roomId,
                     QJsonObject{{QStringLiteral("room_id"), fake.anchor().roomId},
                                 {QStringLiteral("owner_name"), QStringLiteral("小鱼主播")},
                                 {QStringLiteral("avatar"), QStringLiteral("https://img.douyu.test/a.jpg")}});
        return true;
    }
    // The live start's room-page requests: one per live start.
    QList<LYHttpRequest> roomPageRequests() const
    {
        // Matches the path alone, so a query does not matter, and leaves out the login page and
        // API requests that would spoil the count.
        QList<LYHttpRequest> out;
        for (const LYHttpRequest &r : fake.requests())
            if (r.path == QLatin1String("/room/my"))
                out << r;
        return out;
    }
};

QString runScript(QWebEnginePage *page, const QString &script)
{
    QString result;
    bool done = false;
    // The script runs in the page and answers later, through the event loop, hence the wait. A
    // null result, such as a missing attribute, becomes empty text, and a missing answer returns a
    // text of its own so the two cannot be mixed up.
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v.toString();
        done = true;
    });
    if (!QTest::qWaitFor([&]() { return done; }, 60000))
        return QStringLiteral("<no answer>");
    return result;
}

// With an empty domain the cookie takes its host from the origin given to setCookie(). A direct
// call of cookieAddedSlots() has no origin, so there the domain must be filled in.
QNetworkCookie cookie(const QString &name, const QString &value, const QString &domain)
{
    QNetworkCookie c(name.toUtf8(), value.toUtf8());
    c.setDomain(domain);
    c.setPath(QStringLiteral("/"));
    return c;
}

// Opens the login and waits until the login page is in the view.
bool openLogin(Login &d)
{
    d.show();
    d.openWebGetCookie();
    // Waits for both signs, because the page has to be fetched as well as shown before a test may
    // click in it.
    return QTest::qWaitFor([&]() { return d.pageArrived() && !d.view()->isHidden(); }, 60000);
}

} // namespace

class tst_DouyuLogin : public QObject
{
    Q_OBJECT
    std::unique_ptr<LYTest::LYLogCapture> m_log;
    // One certificate authority serves the trusted and the untrusted case. Tests that use it check
    // isValid() first and then fail with its error text instead of a confusing network error.
    LYTest::LYTestCa m_ca;

private slots:
    void initTestCase()
    {
        // Session-log lines come through only while this folder exists, and loginThroughThePage()
        // searches them.
        QVERIFY(QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).absolutePath()));
        m_log.reset(new LYTest::LYLogCapture);
    }
    void cleanupTestCase() { m_log.reset(); }

    void preparePage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("before"); // the text before the script
        QTest::addColumn<QString>("after");  // and after it
        // The page has two closing body tags and the script goes before the first. The target
        // attribute is cut out by itself, which leaves the space in front of it behind.
        QTest::newRow("script before the body's end")
            << QStringLiteral("<body><a href=\"/x\" target=\"_blank\">x</a></body></html></body>")
            << QStringLiteral("<body><a href=\"/x\" >x</a>") << QStringLiteral("</body></html></body>");
        QTest::newRow("no body end: script appended")
            << QStringLiteral("<p>short</p>") << QStringLiteral("<p>short</p>") << QString();
        // Only the exact spelling target="_blank" is removed; upper case and single quotes are
        // left alone, so the replacement is a plain text match.
        QTest::newRow("other spellings stay")
            << QStringLiteral("<a TARGET=\"_blank\" target='_blank'></body>")
            << QStringLiteral("<a TARGET=\"_blank\" target='_blank'>") << QStringLiteral("</body>");
    }
    void preparePage()
    {
        QFETCH(QString, page);
        QFETCH(QString, before);
        QFETCH(QString, after);
        // The script hides header and footer and pins the login box near the top left of the view.
        // It is compared letter by letter, so a change in the dialog's script has to be repeated
        // here.
        const QString script = QStringLiteral(
            "<script>$(\".sign-header\").css(\"display\",\"none\");$(\".loginbox-con\").css(\"position\",\"fixed\");"
            "$(\".loginbox-con\").css(\"top\",\"0\");$(\".loginbox-con\").css(\"left\",\"200px\");"
            "$(\".mainbody\").css(\"background\",\"none\");$(\"#footer\").css(\"display\",\"none\");"
            "$(\"html\").css(\"overflow\",\"hidden\")</script>");
        QCOMPARE(DouyuLogin::preparePage(page), before + script + after);
    }

    void loginPageAddress_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("url");
        QTest::newRow("default") << false << QString() << QStringLiteral("https://passport.douyu.com/member/login");
        // Scheme, host and port come from the setting, while its path and query are replaced:
        // "/base?x=1" gives way to "/member/login".
        QTest::newRow("scheme of the setting")
            << true << QStringLiteral("http://127.0.0.1:8080/base?x=1") << QStringLiteral("http://127.0.0.1:8080/member/login");
        // An empty setting differs from a missing one: a missing one falls back to the default
        // address, an empty one yields no address at all.
        QTest::newRow("empty: none") << true << QString() << QString();
    }
    void loginPageAddress()
    {
        QFETCH(bool, configured);
        QFETCH(QString, setting);
        QFETCH(QString, url);
        LYTest::LYTempAppData appData;
        if (configured)
            appData.writeServices({{QStringLiteral("douyu.passport"), setting}});
        QCOMPARE(DouyuLogin::loginPageUrl().toString(), url);
    }

    // The whole login through the page: only the platform's cookies are
    // captured, whole, and exactly one live-start record reaches the host,
    // after which the dialog closes.
    void loginThroughThePage()
    {
        Site site;
        LYFakeDouyuWeb::Anchor anchor = site.fake.anchor();
        // The value contains plus, slash and equals signs, so a cookie cut at the wrong equals
        // sign would show up in the comparison below. It is set before start() because that call
        // reads the anchor.
        anchor.loginCookies.insert(QStringLiteral("acf_auth"), QStringLiteral("YXV0aC03ZjNl+Yjkx/w=="));
        site.fake.setAnchor(anchor);
        QVERIFY(site.start());
        // Throws away what earlier tests logged, so that the checks at the end see the lines of
        // this login only.
        m_log->take();

        Host host;
        Login d(host.callback());
        // Can be set only now, since the dialog's constructor needs the callback first. It lets
        // the callback note whether the dialog was still open.
        host.dialog = &d;
        QCOMPARE(d.windowTitle(), QStringLiteral("斗鱼账号绑定"));
        QVERIFY(openLogin(d));
        QCOMPARE(d.size(), QSize(800, 580));
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
        QCOMPARE(site.fake.requests().first().path, QStringLiteral("/member/login"));
        // Links open in the view itself.
        QCOMPARE(runScript(d.view()->page(), QStringLiteral("document.getElementById('login').getAttribute('target')")),
                 QString());

        // A cookie of another site, even one that would complete the login.
        QSignalSpy added(d.profile()->cookieStore(), &QWebEngineCookieStore::cookieAdded);
        // The same server and port under another host name. The view files the cookie under
        // localhost, not under the host of the login page, and only the dialog's own filter keeps
        // it out.
        const QUrl other(QStringLiteral("http://localhost:%1/").arg(site.fake.server().port()));
        d.profile()->cookieStore()->setCookie(cookie(QStringLiteral("msgUnread"), QStringLiteral("0"), QString()), other);
        // Waits until the store has reported the cookie; without this the empty map below could
        // just mean that it had not arrived yet.
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 60000);
        QVERIFY(d.captured().isEmpty());
        QVERIFY(d.pending());

        runScript(d.view()->page(), QStringLiteral("document.getElementById('login').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(host.count(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 60000);
        // The record was handed over while the dialog was still visible, so the order is callback
        // first, then closing.
        QCOMPARE(host.dialogOpen, QList<bool>{true});

        const QJsonObject record = host.record(0);
        QCOMPARE(record.value(QStringLiteral("errorMsg")).toString(), QString());
        QCOMPARE(record.value(QStringLiteral("rtmp")).toString(), anchor.rtmpUrl);
        QCOMPARE(record.value(QStringLiteral("code")).toString(), anchor.rtmpVal);

        // The live start got the platform's cookies, values whole, in name order.
        const QString expected = QStringLiteral("acf_auth=") + anchor.loginCookies.value(QStringLiteral("acf_auth"))
            + QStringLiteral(";acf_did=") + anchor.deviceId + QStringLiteral(";acf_uid=")
            + anchor.loginCookies.value(QStringLiteral("acf_uid")) + QStringLiteral(";acf_username=")
            + anchor.userName + QStringLiteral(";msgUnread=0;");
        // The names come in order because the cookies are kept in a QMap, which sorts by key; the
        // order in which the page set them has no influence.
        QCOMPARE(d.cookieText(), expected);
        const QList<LYHttpRequest> starts = site.roomPageRequests();
        QCOMPARE(starts.size(), 1);
        QCOMPARE(QString::fromUtf8(starts.first().header("Cookie")), expected);
        // Counted again after the dialog has closed, to catch a second record sent on the way out.
        QCOMPARE(host.count(), 1);

        const QString log = m_log->take();
        // The success line proves that logging worked; without it the search for secrets below
        // would also pass on an empty log.
        QVERIFY2(log.contains(QLatin1String("successed!")), qPrintable(log));
        for (const QString &secret : {anchor.loginCookies.value(QStringLiteral("acf_auth")),
                                      anchor.loginCookies.value(QStringLiteral("acf_uid")), anchor.deviceId,
                                      anchor.ccn, anchor.rtmpVal})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
    }

    // Cookies as the view's store reports them, after the login page arrived
    // (unless said otherwise). "started": a live start was made, with that
    // cookie text.
    void cookieRules_data()
    {
        QTest::addColumn<bool>("beforePage");
        QTest::addColumn<QStringList>("cookies"); // "name=value@domain", the domain the page's host when absent
        QTest::addColumn<QString>("started");     // the cookie text of the one start; empty: none

        // msgUnread with value 0 is enough on its own; acf_did is not needed for the start and is
        // not added to the text.
        QTest::newRow("msgUnread 0 without acf_did")
            << false << QStringList{QStringLiteral("acf_uid=7"), QStringLiteral("msgUnread=0")}
            << QStringLiteral("acf_uid=7;msgUnread=0;");
        QTest::newRow("msgUnread 1 with acf_did")
            << false << QStringList{QStringLiteral("acf_did=ab"), QStringLiteral("msgUnread=1")}
            << QStringLiteral("acf_did=ab;msgUnread=1;");
        // The value 1 without acf_did starts nothing but leaves an empty acf_did behind. It then
        // appears in the text when the value 0 does start, hence "acf_did=;msgUnread=0;".
        QTest::newRow("msgUnread 1 without acf_did, then 0")
            << false << QStringList{QStringLiteral("msgUnread=1"), QStringLiteral("msgUnread=0")}
            << QStringLiteral("acf_did=;msgUnread=0;");
        // The first msgUnread starts at once, so the text holds only what had been collected by
        // then. The acf_uid that follows comes too late for it, and the second msgUnread finds the
        // start already used up.
        QTest::newRow("a later msgUnread starts nothing more")
            << false
            << QStringList{QStringLiteral("msgUnread=0"), QStringLiteral("acf_uid=7"), QStringLiteral("msgUnread=0")}
            << QStringLiteral("msgUnread=0;");
        QTest::newRow("values are kept whole")
            << false << QStringList{QStringLiteral("acf_auth=a=b=="), QStringLiteral("msgUnread=0")}
            << QStringLiteral("acf_auth=a=b==;msgUnread=0;");
        QTest::newRow("a later value replaces the earlier")
            << false << QStringList{QStringLiteral("acf_uid=1"), QStringLiteral("acf_uid=2"), QStringLiteral("msgUnread=0")}
            << QStringLiteral("acf_uid=2;msgUnread=0;");
        QTest::newRow("other domains ignored")
            << false
            << QStringList{QStringLiteral("acf_uid=evil@localhost"), QStringLiteral("msgUnread=0@x127.0.0.1"),
                           QStringLiteral("acf_did=1@.example.com")}
            << QString();
        QTest::newRow("before the login page arrived")
            << true << QStringList{QStringLiteral("acf_uid=7"), QStringLiteral("msgUnread=0")} << QString();
        QTest::newRow("no msgUnread") << false << QStringList{QStringLiteral("acf_uid=7"), QStringLiteral("acf_did=1")}
                                      << QString();
    }
    void cookieRules()
    {
        QFETCH(bool, beforePage);
        QFETCH(QStringList, cookies);
        QFETCH(QString, started);

        Site site;
        QVERIFY(site.start());
        Host host;
        Login d(host.callback());
        host.dialog = &d;
        d.show();
        d.openWebGetCookie();
        // Calls the slot directly and so fixes the order and the domain of each cookie, which a
        // real store would not promise.
        auto feed = [&]() {
            for (const QString &entry : cookies) {
                const QString pair = entry.section(QLatin1Char('@'), 0, 0);
                const QString domain =
                    entry.contains(QLatin1Char('@')) ? entry.section(QLatin1Char('@'), 1) : QStringLiteral("127.0.0.1");
                // Cuts at the first equals sign: "acf_auth=a=b==" gives the name acf_auth and the
                // value "a=b==".
                const int eq = pair.indexOf(QLatin1Char('='));
                d.cookieAddedSlots(cookie(pair.left(eq), pair.mid(eq + 1), domain));
            }
        };
        // Feeds before the wait below can see the page arrive, while the filter is still empty.
        if (beforePage)
            feed();
        QTRY_VERIFY_WITH_TIMEOUT(d.pageArrived(), 60000);
        if (!beforePage)
            feed();

        if (started.isEmpty()) {
            QVERIFY(d.pending());
            QCOMPARE(d.cookieText(), QString());
            // Cookies that came too early are dropped and not kept for later; otherwise they would
            // count as soon as the page arrived.
            if (beforePage)
                QVERIFY(d.captured().isEmpty());
            // A start would be under way now: the worker takes it at once.
            QCOMPARE(site.roomPageRequests().size(), 0);
            QCOMPARE(host.count(), 0);
            return;
        }
        // No wait is needed: the slot clears the flag and builds the text before it returns. Only
        // the record, which depends on the network, is awaited.
        QVERIFY(!d.pending());
        QCOMPARE(d.cookieText(), started);
        QTRY_COMPARE_WITH_TIMEOUT(host.count(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 60000);
        QCOMPARE(site.roomPageRequests().size(), 1);
        QCOMPARE(QString::fromUtf8(site.roomPageRequests().first().header("Cookie")), started);
    }

    // Opening again starts over: no cookies in the view or the dialog, a
    // live start possible again.
    void reopeningStartsOver()
    {
        Site site;
        QVERIFY(site.start());
        Host host;
        Login d(host.callback());
        QVERIFY(openLogin(d));
        d.cookieAddedSlots(cookie(QStringLiteral("msgUnread"), QStringLiteral("0"), QStringLiteral("127.0.0.1")));
        QVERIFY(!d.pending());
        // The first live start has to be over before the dialog is opened again, so that its
        // record cannot fall into the second round.
        QTRY_COMPARE_WITH_TIMEOUT(host.count(), 1, 60000);

        const QUrl origin = site.fake.server().url();
        // Goes through the view's own store with the page's origin. Store and dialog then both
        // hold a cookie that reopening must remove, and the store can be checked by script below.
        d.profile()->cookieStore()->setCookie(cookie(QStringLiteral("acf_uid"), QStringLiteral("9"), QString()), origin);
        QTRY_VERIFY_WITH_TIMEOUT(d.captured().contains(QStringLiteral("acf_uid")), 60000);

        // Uses the same dialog object a second time, so everything checked next was reset by
        // openWebGetCookie() and not by a new constructor.
        QVERIFY(openLogin(d));
        QVERIFY(d.pending());
        QVERIFY(d.captured().isEmpty());
        QCOMPARE(d.cookieText(), QString());
        // The view's store is empty too: a script sees no cookie.
        QCOMPARE(runScript(d.view()->page(), QStringLiteral("document.cookie")), QString());
    }

    // The passport over HTTPS, trusted through the configured CA file.
    void loginPageOverHttps()
    {
        QVERIFY2(m_ca.isValid(), qPrintable(m_ca.errorString()));
        Site site;
        // The server shows a certificate of the test CA, and start() has entered that CA in the
        // settings. loginPageUnreachable() differs in the certificate, so the pair shows that the
        // CA file decides.
        QVERIFY(site.start(&m_ca, m_ca.serverCertificate(), m_ca.serverKey()));
        QVERIFY(site.fake.baseUrl().startsWith(QLatin1String("https://")));
        Host host;
        Login d(host.callback());
        QVERIFY(openLogin(d));
        QCOMPARE(d.pages(), (QList<bool>{false, true, false, false}));
        QCOMPARE(site.fake.requests().first().path, QStringLiteral("/member/login"));
    }

    void loginPageUnreachable_data()
    {
        // The fault column selects the special setup for a row, and the answer is what the login
        // path replies. Whatever the cause, the dialog has to end on the same failure page.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::addColumn<bool>("configured");
        QTest::newRow("server error") << QString() << LYHttpAnswer::make(500, "oops") << true;
        QTest::newRow("connection closed") << QString() << LYHttpAnswer::close() << true;
        QTest::newRow("no passport address") << QString() << LYHttpAnswer() << false;
        // A stalled page never ends by itself, so the row depends on the shorter total time-out
        // set in the test.
        QTest::newRow("page never comes") << QStringLiteral("stall") << LYHttpAnswer::stall() << true;
        QTest::newRow("untrusted certificate") << QStringLiteral("untrusted") << LYHttpAnswer() << true;
    }
    void loginPageUnreachable()
    {
        QFETCH(QString, fault);
        QFETCH(LYHttpAnswer, answer);
        QFETCH(bool, configured);
        Site site;
        if (fault == QLatin1String("untrusted")) {
            QVERIFY2(m_ca.isValid(), qPrintable(m_ca.errorString()));
            // The CA file is configured here just as in the trusted case, so the page is lost
            // because of the certificate and not because of a missing setting.
            QVERIFY(site.start(&m_ca, m_ca.untrustedCertificate(), m_ca.untrustedKey()));
        } else {
            QVERIFY(site.start());
            site.fake.server().setAnswer(QStringLiteral("/member/login"), answer);
        }
        // Blanks the passport address after start() has written it; the dialog then has no page to
        // ask for.
        if (!configured)
            site.appData.writeServices({{QStringLiteral("douyu.passport"), QString()}});
        // Short enough for the test, long enough for a loaded machine's page.
        if (fault == QLatin1String("stall"))
            site.appData.writeServices({}, {{QStringLiteral("http.totalTimeoutMs"), 1500}});

        Host host;
        Login d(host.callback());
        d.show();
        d.openWebGetCookie();
        QTRY_COMPARE_WITH_TIMEOUT(d.pages(), (QList<bool>{false, false, true, false}), 60000);
        // The failure page has its own window size, smaller in both directions than the 800 by 580
        // of the login page.
        QCOMPARE(d.size(), QSize(530, 540));
        QVERIFY(!d.pageArrived());
        // (The network layer may try a dropped connection once more.)
        const QList<LYHttpRequest> requests = site.fake.requests();
        // Two rows reach no request at all: without an address nothing is sent, and with an
        // untrusted certificate the TLS handshake fails before HTTP begins. The other rows must
        // show at least one.
        QCOMPARE(requests.isEmpty(), !configured || fault == QLatin1String("untrusted"));
        // Whatever did arrive was for the login page, so the dialog took no further step after the
        // failure.
        for (const LYHttpRequest &r : requests)
            QCOMPARE(r.path, QStringLiteral("/member/login"));
    }
};

LY_WEB_TEST_MAIN(tst_DouyuLogin)

#include "tst_DouyuLogin.moc"
