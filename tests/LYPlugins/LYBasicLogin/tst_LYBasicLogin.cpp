/*
 * Exercises the base class of the platform login dialogs through a small subclass that opens up
 * its protected parts. The subclass moves between pages as a platform would and records cookies,
 * load results and login starts in plain lists and counters, which the tests then compare. Page
 * state is read as four flags in a fixed order: loading, view, failure, succeeded. Further tests
 * cover the static helpers, the reply check against a local HTTP server, the failure page, the
 * cookie filter and the separation of web profiles. Waits have long limits because the web engine
 * answers asynchronously.
 */
#include "LYBasicLogin.h"
#include "LYFakeHttpServer.h"
#include "LYLoadingWidget.h"
#include "LYLoginSucceedWidget.h"
#include "LYNetFailureWidget.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkCookie>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// The smallest platform login: it adds the view to the page grid, hooks the
// view's cookie store and load signal by name, and drives its own page
// transitions the way a platform does.
class TestLogin : public LYBasicLogin
{
    Q_OBJECT
public:
    TestLogin()
    {
        loginForm->gridLayout->addWidget(webView);
        // These connections are made by signature text, so a mismatch shows up only at run time as
        // a warning. The overrides below are not declared as slots here; the names resolve through
        // the base's meta-object, and the virtual call then lands in this class.
        connect(webProfile->cookieStore(), SIGNAL(cookieAdded(QNetworkCookie)), this,
                SLOT(cookieAddedSlots(const QNetworkCookie &)));
        connect(webView, SIGNAL(loadFinished(bool)), this, SLOT(webLoadFinishedSlots(bool)));
    }

    // Only counts, so a test can prove that the base did not start a login.
    void openWebGetCookie() override { ++opens; }
    void cookieAddedSlots(const QNetworkCookie &cookie) override { cookies << cookie; }
    void finishedSlot(QNetworkReply *) override {}
    void webLoadFinishedSlots(bool ret) override { loads << ret; }

    // Leaves the succeeded page as it is, so after construction the flags become {false, false,
    // true, false}.
    void requestFailed()
    {
        loadingWidget->hide();
        webView->hide();
        netFailureWidget->show();
    }
    void viewLoaded()
    {
        loadingWidget->hide();
        webView->show();
        netFailureWidget->hide();
    }
    // Touches neither the loading nor the failure page. Call viewLoaded() first, or the loading
    // page stays up beside the succeeded page.
    void loginDetected()
    {
        webView->hide();
        loginSucceedWidget->show();
    }

    using LYBasicLogin::keepSiteCookie;
    using LYBasicLogin::loginPageFailed;
    using LYBasicLogin::loginPageUrl;
    using LYBasicLogin::withPageScript;
    // Sets the domain that keepSiteCookie() compares against; it has to be called before a cookie
    // is offered.
    void setSite(const QString &registrableDomain) { cookieFilter = registrableDomain; }
    QMap<QString, QString> kept() const { return cookieMap; }

    Ui::LYWebGetCookie *form() const { return loginForm; }
    QWebEngineView *view() const { return webView; }
    QWebEngineProfile *profile() const { return webProfile; }
    // Uses isHidden() rather than isVisible(): a child of a dialog that was never shown, or is
    // already closed, is not visible, but its own hidden flag still tells which page was chosen.
    // Tests index into this list, so the order must stay.
    QList<bool> pages() const
    {
        return {!loadingWidget->isHidden(), !webView->isHidden(), !netFailureWidget->isHidden(),
                !loginSucceedWidget->isHidden()};
    }
    LYNetFailureWidget *failurePage() const { return netFailureWidget; }
    LYLoadingWidget *loadingPage() const { return loadingWidget; }
    LYLoginSucceedWidget *succeededPage() const { return loginSucceedWidget; }
    // Passes no event, so a showEvent() implementation must not read its argument.
    void callShowEvent() { showEvent(nullptr); }

    int opens = 0;
    QList<QNetworkCookie> cookies;
    QList<bool> loads;
};

// Steps of the pages() table. They are stored as int, so the table column needs no metatype of its
// own for this enum.
enum Step { Nothing, RequestFailed, ViewLoaded, LoginDetected, Refresh, Close, Escape };

// Turns the asynchronous toPlainText() into a plain call by running the event loop until the
// callback has fired, for at most 20 seconds. A timeout gives a marker text, so it can't be
// mistaken for a page that is really empty, which gives an empty string.
QString plainText(QWebEnginePage *page)
{
    QString result;
    bool done = false;
    page->toPlainText([&](const QString &t) {
        result = t;
        done = true;
    });
    if (!QTest::qWaitFor([&]() { return done; }, 20000))
        return QStringLiteral("<no answer>");
    return result;
}

} // namespace

// The macro specializes a Qt template, so it has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(QList<int>)

class TestLYBasicLogin : public QObject
{
    Q_OBJECT

private slots:
    // The dialog is never shown here: all of this must hold straight after construction.
    void builtWithItsTexts()
    {
        TestLogin d;
        QCOMPARE(d.objectName(), QStringLiteral("LYWebGetCookie"));
        QCOMPARE(d.windowTitle(), QStringLiteral("绑定账号"));
        QCOMPARE(d.form()->label_appName->text(), QStringLiteral("绑定帐号"));
        QVERIFY(d.isModal());
        QVERIFY(!d.windowIcon().isNull());
        QCOMPARE(d.view()->contextMenuPolicy(), Qt::NoContextMenu);
        QCOMPARE(d.opens, 0);

        // Checks each pointer before using it, so a missing label or movie makes the test fail
        // instead of crash. The movie must already be running although its page may be hidden.
        const auto running = [](QWidget *page, const char *label) {
            auto *l = page->findChild<QLabel *>(QLatin1String(label));
            return l && l->movie() && l->movie()->isValid() && l->movie()->state() == QMovie::Running;
        };
        QVERIFY(running(d.loadingPage(), "label_imageLoad"));
        QVERIFY(running(d.succeededPage(), "label_gif"));
        auto *text = d.succeededPage()->findChild<QLabel *>(QStringLiteral("label_text"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("登陆成功,获取推流码中~"));
    }

    // The transitions the base drives, after the ones a platform makes.
    void pages_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QList<bool>>("shown"); // loading, view, failure, succeeded

        QTest::newRow("constructed") << QList<int>{Nothing} << QList<bool>{true, false, false, false};
        // The failed request gives {false, false, true, false}; refreshing then swaps the failure
        // page for the loading page and leaves the view hidden.
        QTest::newRow("refresh after a failed request")
            << QList<int>{RequestFailed, Refresh} << QList<bool>{true, false, false, false};
        QTest::newRow("closed while the succeeded page shows")
            << QList<int>{ViewLoaded, LoginDetected, Close} << QList<bool>{false, true, false, false};
        // Closing shows the view and hides the succeeded page but does not touch the other two:
        // {false, false, true, false} becomes {false, true, true, false}.
        QTest::newRow("closed on the failure page")
            << QList<int>{RequestFailed, Close} << QList<bool>{false, true, true, false};
        QTest::newRow("closed on the loading page") << QList<int>{Close} << QList<bool>{true, true, false, false};
        // QDialog turns Escape into reject(), which does not pass through the close button, yet
        // the pages must end up the same as after a click.
        QTest::newRow("Escape while the succeeded page shows")
            << QList<int>{ViewLoaded, LoginDetected, Escape} << QList<bool>{false, true, false, false};
    }

    void pages()
    {
        QFETCH(QList<int>, steps);
        QFETCH(QList<bool>, shown);
        TestLogin d;
        // The dialog must really be on screen first; otherwise the later checks that closing made
        // it invisible would pass without proving anything.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        for (int step : steps) {
            switch (step) {
            case RequestFailed:
                d.requestFailed();
                break;
            case ViewLoaded:
                d.viewLoaded();
                break;
            case LoginDetected:
                d.loginDetected();
                break;
            case Refresh:
                QTest::mouseClick(d.failurePage()->findChild<QPushButton *>(QStringLiteral("pushButton_refresh")),
                                  Qt::LeftButton);
                break;
            case Close:
                QTest::mouseClick(d.form()->pushButton_close, Qt::LeftButton);
                QVERIFY(!d.isVisible());
                break;
            case Escape:
                QTest::keyClick(&d, Qt::Key_Escape);
                QVERIFY(!d.isVisible());
                break;
            default:
                break;
            }
        }
        QCOMPARE(d.pages(), shown);
        // The base never starts a login by itself, not even on refresh.
        QCOMPARE(d.opens, 0);
    }

    // The load counter tells the two pages apart: the first load is the test's own HTML, the
    // second is caused by closing. Only after the second has finished is the text read again.
    void closeEndsExecAndEmptiesTheView()
    {
        TestLogin d;
        d.view()->setHtml(QStringLiteral("<html><body><p>old page</p></body></html>"));
        QTRY_COMPARE_WITH_TIMEOUT(d.loads.size(), 1, 60000);
        QCOMPARE(plainText(d.view()->page()), QStringLiteral("old page"));
        d.viewLoaded();
        d.loginDetected();

        // exec() blocks until the dialog closes, so the click is queued beforehand and delivered
        // by the event loop that exec() runs.
        QTimer::singleShot(0, &d, [&d]() { QTest::mouseClick(d.form()->pushButton_close, Qt::LeftButton); });
        d.exec();
        QVERIFY(!d.isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(d.loads.size(), 2, 60000);
        QCOMPARE(plainText(d.view()->page()), QString());
        // Index 1 is the view and index 3 the succeeded page, in the order of pages().
        QCOMPARE(d.pages().at(1), true);
        QCOMPARE(d.pages().at(3), false);
    }

    void showCentresOnPrimaryScreen_data()
    {
        QTest::addColumn<QSize>("extra"); // added to the screen's size; null: the form's own size
        // A default QSize is -1 by -1 and therefore invalid, which is how the test recognises this
        // row.
        QTest::newRow("form size") << QSize();
        // Odd numbers make the rounding count. On a screen at 0,0 the position is -301 / 2 = -150
        // and -201 / 2 = -100, as integer division drops the fraction towards zero.
        QTest::newRow("larger than the screen") << QSize(301, 201);
    }

    void showCentresOnPrimaryScreen()
    {
        QFETCH(QSize, extra);
        const QRect g = QGuiApplication::primaryScreen()->geometry();
        TestLogin d;
        if (extra.isValid()) {
            // resize() is held to the maximum size, so the limit is lifted before asking for more
            // than the screen.
            d.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            d.resize(g.size() + extra);
        }
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        if (extra.isValid())
            QCOMPARE(d.size(), g.size() + extra);
        // Retried because the window system may apply a move some time after the request.
        QTRY_COMPARE(d.pos(), QPoint(g.x() + (g.width() - d.width()) / 2, g.y() + (g.height() - d.height()) / 2));
        if (extra.isValid()) {
            QVERIFY(d.x() < 0);
            QVERIFY(d.y() < 0);
        }

        // A platform that changes the size calls showEvent again itself.
        d.resize(400, 300);
        // Resizing alone is not expected to move the dialog. On a 1920 by 1080 screen at 0,0 the
        // new place would be (1920 - 400) / 2 = 760 and (1080 - 300) / 2 = 390.
        d.callShowEvent();
        QTRY_COMPARE(d.pos(), QPoint(g.x() + (g.width() - 400) / 2, g.y() + (g.height() - 300) / 2));
    }

    void pageScript_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        // The second end tag sits inside an HTML comment; a script put there would not run, so the
        // first match has to be taken.
        QTest::newRow("before the first body end") << "<body><p>x</p></body><!-- </body> -->"
                                                   << "<body><p>x</p><s/></body><!-- </body> -->";
        QTest::newRow("no body end: appended") << "<p>short</p>" << "<p>short</p><s/>";
        // The search is case-sensitive, so this page counts as having no end tag.
        QTest::newRow("other spelling: appended") << "<BODY></BODY>" << "<BODY></BODY><s/>";
    }
    void pageScript()
    {
        QFETCH(QString, page);
        QFETCH(QString, expected);
        QCOMPARE(TestLogin::withPageScript(page, QStringLiteral("<s/>")), expected);
    }

    // A reply without a page shows the failure page; one with a page is
    // left to the platform.
    void loginPageFailed_data()
    {
        QTest::addColumn<LYTest::LYHttpAnswer>("answer");
        QTest::addColumn<bool>("failed");
        QTest::newRow("page") << LYTest::LYHttpAnswer::make(200, "<p>login</p>", "text/html") << false;
        // The body is not empty here, so having some content is not enough for a reply to count as
        // a page.
        QTest::newRow("not found") << LYTest::LYHttpAnswer::make(404, "gone") << true;
        QTest::newRow("connection closed") << LYTest::LYHttpAnswer::close() << true;
    }
    void loginPageFailed()
    {
        QFETCH(LYTest::LYHttpAnswer, answer);
        QFETCH(bool, failed);
        LYTest::LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setAnswer(QStringLiteral("/login"), answer);
        TestLogin d;
        // Starts from {false, true, false, false}: a failure has to hide the view, and a good
        // reply must leave it showing.
        d.viewLoaded();
        QNetworkAccessManager manager;
        // The guarded pointer turns null if the reply is destroyed, which lets the ownership check
        // below work.
        QPointer<QNetworkReply> reply = manager.get(QNetworkRequest(server.url(QStringLiteral("/login"))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
        QCOMPARE(d.loginPageFailed(reply), failed);
        QCOMPARE(d.pages(), (QList<bool>{false, !failed, failed, false}));
        if (failed)
            QCOMPARE(d.size(), QSize(530, 540));
        // The reply stays the caller's.
        QVERIFY(!reply.isNull());
        delete reply;
        // No reply at all also counts as a failure.
        QVERIFY(d.loginPageFailed(nullptr));
    }

    void loginPageUrl_data()
    {
        QTest::addColumn<QString>("setting"); // "-": not in the file
        QTest::addColumn<QString>("url");     // empty: none
        // Only scheme, host and port are taken over; the path, query and fragment of the setting
        // give way to the given path.
        QTest::newRow("the setting's scheme, host and port")
            << QStringLiteral("https://passport.example:8443/base?x=1#f") << QStringLiteral("https://passport.example:8443/member/login");
        QTest::newRow("plain http") << QStringLiteral("http://127.0.0.1:8080") << QStringLiteral("http://127.0.0.1:8080/member/login");
        // QUrl normalises the scheme to lower case, so capitals are no reason to refuse the
        // setting.
        QTest::newRow("scheme in capitals") << QStringLiteral("HTTPS://h.example") << QStringLiteral("https://h.example/member/login");
        QTest::newRow("empty: off") << QString() << QString();
        QTest::newRow("not a web address") << QStringLiteral("ftp://h.example") << QString();
        QTest::newRow("no scheme") << QStringLiteral("h.example") << QString();
        QTest::newRow("unknown key, not in the file") << QStringLiteral("-") << QString();
    }
    void loginPageUrl()
    {
        QFETCH(QString, setting);
        QFETCH(QString, url);
        LYTest::LYTempAppData appData;
        // An empty setting is still written as a key with an empty value, while "-" writes
        // nothing, so the two rows cover different cases.
        if (setting != QLatin1String("-"))
            appData.writeServices({{QStringLiteral("t.login"), setting}});
        const QUrl page = TestLogin::loginPageUrl(QStringLiteral("t.login"), QStringLiteral("/member/login"));
        // An invalid URL is mapped to an empty string to match the table's way of saying none.
        QCOMPARE(page.isValid() ? page.toString() : QString(), url);
    }

    void failurePageNamesTheConfiguredAddress_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("address");
        QTest::newRow("configured") << true << QStringLiteral("help@example.invalid");
        QTest::newRow("not configured") << false << QString();
    }

    void failurePageNamesTheConfiguredAddress()
    {
        QFETCH(bool, configured);
        QFETCH(QString, address);
        LYTest::LYTempAppData appData;
        // Written before the page is built, since its label is checked right after construction.
        if (configured)
            appData.writeServices({{QStringLiteral("support.email"), address}});
        LYNetFailureWidget page;
        auto *mail = page.findChild<QLabel *>(QStringLiteral("label_email"));
        QVERIFY(mail);
        QCOMPARE(mail->text(), address);
        // Plain text keeps the configured address from being interpreted as markup.
        QCOMPARE(mail->textFormat(), Qt::PlainText);
        auto *line = page.findChild<QLabel *>(QStringLiteral("label_way3"));
        QVERIFY(line);
        QCOMPARE(line->text(), QStringLiteral("方式3：发送电子邮件，邮件地址为"));

        QSignalSpy refresh(&page, &LYNetFailureWidget::webRefreshSignal);
        QTest::mouseClick(page.findChild<QPushButton *>(QStringLiteral("pushButton_refresh")), Qt::LeftButton);
        QCOMPARE(refresh.count(), 1);
    }

    // Each login view keeps its cookies to itself, in memory only.
    // Only cookies of the platform's own domain are kept, values whole.
    void keepsSiteCookiesOnly_data()
    {
        QTest::addColumn<QNetworkCookie>("cookie");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("value");
        // Builds a cookie with an explicit domain, which the QNetworkCookie constructor does not
        // take.
        const auto cookie = [](const QByteArray &name, const QByteArray &value, const QString &domain) {
            QNetworkCookie c(name, value);
            c.setDomain(domain);
            return c;
        };
        QTest::newRow("the site") << cookie("uid", "1", QStringLiteral(".site.test")) << true << "1";
        QTest::newRow("a host of the site") << cookie("uid", "2", QStringLiteral("www.site.test")) << true << "2";
        QTest::newRow("Base64 value") << cookie("token", "YWI=", QStringLiteral("site.test")) << true << "YWI=";
        // Holds the site's name but does not end with it, so a mere substring search would wrongly
        // keep it.
        QTest::newRow("the name inside another domain")
            << cookie("uid", "3", QStringLiteral("site.test.evil.test")) << false << "";
        // Ends with "site.test" but has no dot in front of it, so a bare suffix comparison is not
        // enough either.
        QTest::newRow("a longer name") << cookie("uid", "4", QStringLiteral("notsite.test")) << false << "";
        QTest::newRow("no domain") << cookie("uid", "5", QString()) << false << "";
        QTest::newRow("no name") << cookie("", "6", QStringLiteral("site.test")) << false << "";
    }
    void keepsSiteCookiesOnly()
    {
        QFETCH(QNetworkCookie, cookie);
        QFETCH(bool, kept);
        QFETCH(QString, value);
        TestLogin d;
        d.setSite(QStringLiteral("site.test"));
        QString name;
        QString got;
        // The name and value come back through the pointers and also go into the map. A refused
        // cookie must leave the map empty; what the pointers then hold is not checked.
        QCOMPARE(d.keepSiteCookie(cookie, &name, &got), kept);
        QCOMPARE(d.kept().size(), kept ? 1 : 0);
        if (kept) {
            QCOMPARE(name, QString::fromUtf8(cookie.name()));
            QCOMPARE(got, value);
            QCOMPARE(d.kept().value(name), value);
        }
    }

    void cookiesStayInTheDialogsOwnProfile()
    {
        TestLogin a;
        TestLogin b;
        QVERIFY(a.profile()->isOffTheRecord());
        QCOMPARE(a.view()->page()->profile(), a.profile());
        QVERIFY(a.profile() != b.profile());
        QVERIFY(a.profile() != QWebEngineProfile::defaultProfile());

        // Collects whatever reaches the shared default profile; it must still be empty at the end.
        QList<QNetworkCookie> defaultCookies;
        connect(QWebEngineProfile::defaultProfile()->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
                [&](const QNetworkCookie &c) { defaultCookies << c; });

        // A store reports changes once its view has loaded something.
        for (TestLogin *d : {&a, &b}) {
            d->view()->setHtml(QStringLiteral("<p>login</p>"));
            QTRY_COMPARE_WITH_TIMEOUT(d->loads.size(), 1, 60000);
        }

        const QUrl origin(QStringLiteral("http://127.0.0.1/"));
        // The cookie names no domain, so the origin supplies the host it belongs to. Both dialogs
        // use the same name and origin, which would collide in a shared store.
        a.profile()->cookieStore()->setCookie(QNetworkCookie("sid", "for-a"), origin);
        QTRY_COMPARE_WITH_TIMEOUT(a.cookies.size(), 1, 60000);
        QCOMPARE(a.cookies.at(0).value(), QByteArray("for-a"));

        b.profile()->cookieStore()->setCookie(QNetworkCookie("sid", "for-b"), origin);
        QTRY_COMPARE_WITH_TIMEOUT(b.cookies.size(), 1, 60000);
        QCOMPARE(b.cookies.at(0).value(), QByteArray("for-b"));

        // Delivers signals still waiting in the queue before checking that nothing arrived in the
        // wrong place.
        QCoreApplication::processEvents();
        QCOMPARE(a.cookies.size(), 1);
        QVERIFY(defaultCookies.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    LYTest::prepareAppData();
    // The web engine shares GL contexts with the widgets; set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return LYTest::exec<QApplication, TestLYBasicLogin>(argc, argv, __FILE__, LYTest::use96Dpi);
}

#include "tst_LYBasicLogin.moc"
