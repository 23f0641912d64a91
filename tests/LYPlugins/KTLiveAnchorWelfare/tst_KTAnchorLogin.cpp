/*
 * Drives the console from its login page against a fake account API, with the settings file,
 * secret store and lottery service all provided by the fixture. A login click sends the typed name
 * and password, the answer becomes the user record, and that record leads to the list page, the
 * fetch of unfinished orders and the session. Requests are answered through the event loop, so the
 * tests click first and then poll with waitFor. Other cases cover refused logins, the remembered
 * password, the addresses built for each environment, the support link and the countdown on the
 * code button.
 */
#include "AnchorAccountApi.h"
#include "AnchorFixture.h"
#include "LotteryConfig.h"
#include "LYConfig.h"
#include "LYFakeAnchorAccount.h"
#include "LYSessionLogCapture.h"
#include "LYTestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

using namespace AnchorTest;
using LYTest::waitFor;

namespace {

// The console started without a user record, its account API on the fake.
struct LoginConsole : Console
{
    // The empty record is what makes the window start on its login page. The services are written
    // once the base is built, so the tests depend on the account addresses being looked up at the
    // time of a request.
    LoginConsole(const char *tag, bool withStore = true) : Console(tag, QString())
    {
        account.listen();
        appData.writeServices({{LotteryServices::consoleKey(), service.base()},
                               {AnchorAccountApi::loginKey(), account.base()},
                               {AnchorAccountApi::apiKey(), account.base()}});
        secrets.setAvailable(withStore);
    }
    // Finds a widget by object name and type. A mismatch gives null, which callers dereference at
    // once, so renaming a widget in the form crashes these tests instead of failing a check.
    template <typename T> T *child(const char *name) { return window->findChild<T *>(QLatin1String(name)); }
    // Returns as soon as the click is handled, before any answer has come in, so callers have to
    // wait for the page or label they expect.
    void login(const QString &user, const QString &password)
    {
        child<QLineEdit>("lineEdit_username")->setText(user);
        child<QLineEdit>("lineEdit_password")->setText(password);
        QTest::mouseClick(child<QPushButton>("pushButton_login"), Qt::LeftButton);
    }
    int page() { return child<QStackedWidget>("stackedWidget_main")->currentIndex(); }
    // A fresh window on the same settings and store.
    void reopen()
    {
        LiveAnchorWelfareOptions o;
        o.events = &events;
        o.hostBlock.name = LYTest::LYFakeHostBlock::uniqueName("relogin");
        o.secrets = &secrets;
        // The new window is fully built before the assignment destroys the old one, so both exist
        // for a moment. The events object and the store are only lent through the options and
        // outlive both.
        window = std::make_unique<LiveAnchorWelfare>(QString(), nullptr, nullptr, o);
    }
    // Builds a new LYConfig for each read, so the tests look at what the settings path holds and
    // not at the state of a widget.
    QString psd(const char *key) { return Rara::LYConfig(LotteryConfig::path()).getConfigStr(QStringLiteral("psd"), QLatin1String(key)); }

    LYTest::LYFakeAnchorAccount account;
};

} // namespace

class TestKTAnchorLogin : public QObject
{
    Q_OBJECT
private slots:
    // Follows one login to its end: the record is checked field by field, then the order book,
    // then the token the session presented, and last that no secret reached the log.
    void loginBuildsTheRecordFetchesUnfinishedOrdersAndOpensTheSession()
    {
        LoginConsole c("login");
        // A password the query could misread unless it is encoded.
        c.account.setAccount(QStringLiteral("138 00"), QStringLiteral("p&w=1+#%"));
        // One frame holding one purchase of two tickets, which is why the order book is later
        // expected to have 2 waiting.
        c.account.setUnfinished({ordersFrame(purchase(QStringLiteral("u"), 2))});
        // Capturing starts before the click so that the login request itself falls inside the
        // captured text.
        auto log = LYTest::captureSessionLog();
        c.login(QStringLiteral("138 00"), QStringLiteral("p&w=1+#%"));
        QVERIFY(waitFor([&] { return c.page() == LiveAnchorWelfare::ListPage; }));
        const QString record = c.window->userRecord();
        // The field reader works on a whole frame, so the record is wrapped in one under a dummy
        // name before its id is read.
        QCOMPARE(LotteryWsProtocol::field(LotteryWsProtocol::frame(QStringLiteral("x"), record), QStringLiteral("id")), QStringLiteral("42"));
        const QJsonObject o = QJsonDocument::fromJson(record.toUtf8()).object();
        QCOMPARE(o.value("token").toString(), LYTest::LYFakeAnchorAccount::token());
        QCOMPARE(o.value("nickname").toString(), QStringLiteral("主播"));
        QCOMPARE(o.value("image").toString(), QStringLiteral("http://img/a.png"));
        QCOMPARE(o.value("username").toString(), QStringLiteral("anchor-sdk"));
        QCOMPARE(o.value("password").toString(), QStringLiteral("room-pw"));
        QVERIFY(waitFor([&] { return c.window->orders().waiting() == 2; }));
        QVERIFY(waitFor([&] { return c.service.tokens().size() == 1; }));
        QCOMPARE(c.service.tokens().first(), LYTest::LYFakeAnchorAccount::token());
        QVERIFY(waitFor([&] { return !c.service.framesOf(QStringLiteral("LiveReportOnline")).isEmpty(); }));
        const QString logged = log->text();
        // The password is looked for both as typed and as it appears in a query, where & becomes
        // %26, so a logged address would be caught as well.
        for (const char *secret : {"p&w=1+#%", "p%26w", "tok-anchor", "room-pw"})
            QVERIFY2(!logged.contains(QLatin1String(secret)), secret);
    }

    // Each answer arrives with HTTP status 200, so the body alone decides that the login failed.
    // Only a non-empty msg is shown to the user; the other rows fall back to the timeout text.
    void failedLogins_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        const QString timeout = QStringLiteral("登录超时，请重试~");
        QTest::newRow("refused with a message") << QByteArray(R"({"code":"1","msg":"错了"})") << QStringLiteral("错了");
        QTest::newRow("refused without one") << QByteArray(R"({"code":"1","msg":""})") << timeout;
        // Success needs the code as a string: a numeric 0 counts as a failure even though a token
        // comes with it.
        QTest::newRow("code as a number") << QByteArray(R"({"code":0,"data":{"token":"t"}})") << timeout;
        QTest::newRow("no JSON") << QByteArray("<html>") << timeout;
    }
    void failedLogins()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        LoginConsole c("fail");
        c.account.setAnswer(QStringLiteral("/anchor-ajax-login"), LYTest::LYHttpAnswer::make(200, answer));
        auto *label = c.child<QLabel>("label_loginError");
        // isHidden reads the label's own flag, so it gives the right answer even if the window
        // around it is not on screen.
        QVERIFY(label->isHidden());
        c.login(QStringLiteral("a"), QStringLiteral("b"));
        QVERIFY(waitFor([&] { return !label->isHidden(); }));
        QCOMPARE(label->text(), shown);
        QCOMPARE(c.page(), int(LiveAnchorWelfare::LoginPage));
    }

    void emptyFieldsSendNothing()
    {
        LoginConsole c("empty");
        c.login(QStringLiteral("a"), QString());
        c.login(QString(), QStringLiteral("b"));
        // Nothing can be polled for when no request is expected, so the event loop runs for 100 ms
        // to let a wrongly sent one arrive before the count is read.
        QTest::qWait(100);
        QCOMPARE(c.account.http().requestCount(), 0);
    }

    void rememberedLoginComesBackThroughTheStoreNeverTheFile()
    {
        LoginConsole c("remember");
        QTest::mouseClick(c.child<QCheckBox>("checkBox"), Qt::LeftButton);
        QCOMPARE(c.psd("save"), QStringLiteral("1"));
        // Ticking the box saves only the flag; the store stays empty until a login has supplied
        // something to remember.
        QVERIFY(c.secrets.secrets().isEmpty());
        c.login(QStringLiteral("13800000000"), QStringLiteral("pw"));
        QVERIFY(waitFor([&] { return c.page() == LiveAnchorWelfare::ListPage; }));
        QCOMPARE(c.psd("username"), QStringLiteral("13800000000"));
        QCOMPARE(c.psd("password"), QString());
        QFile file(LotteryConfig::path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The check above reads a single key. This one scans the raw file for a line ending in the
        // password, whichever key it might be under.
        QVERIFY(!file.readAll().contains("pw\n"));
        c.reopen();
        QCOMPARE(c.child<QLineEdit>("lineEdit_username")->text(), QStringLiteral("13800000000"));
        QCOMPARE(c.child<QLineEdit>("lineEdit_password")->text(), QStringLiteral("pw"));
        QVERIFY(c.child<QCheckBox>("checkBox")->isChecked());
        // Unticking forgets both at once.
        QTest::mouseClick(c.child<QCheckBox>("checkBox"), Qt::LeftButton);
        QCOMPARE(c.psd("username"), QString());
        QCOMPARE(c.psd("save"), QStringLiteral("0"));
        QVERIFY(c.secrets.secrets().isEmpty());
    }

    void clearPasswordOfAnEarlierVersion_data()
    {
        QTest::addColumn<bool>("store");
        QTest::newRow("moved into the store") << true;
        QTest::newRow("no store: only emptied") << false;
    }
    // Puts a clear password in the settings and opens the window twice. The first opening shows it
    // and empties the file in both rows. The second tells the rows apart: with a store the
    // password comes back from there, without one the field is empty. The user name stays in the
    // file either way.
    void clearPasswordOfAnEarlierVersion()
    {
        QFETCH(bool, store);
        LoginConsole c("legacy", store);
        Rara::LYConfig config(LotteryConfig::path());
        config.setConfigStr(QStringLiteral("psd"), QStringLiteral("save"), QStringLiteral("1"));
        config.setConfigStr(QStringLiteral("psd"), QStringLiteral("username"), QStringLiteral("u"));
        config.setConfigStr(QStringLiteral("psd"), QStringLiteral("password"), QStringLiteral("old-clear"));
        c.reopen();
        QCOMPARE(c.child<QLineEdit>("lineEdit_password")->text(), QStringLiteral("old-clear"));
        QCOMPARE(c.psd("password"), QString());
        QCOMPARE(c.secrets.secrets().values().contains(QStringLiteral("old-clear")), store);
        c.reopen();
        QCOMPARE(c.child<QLineEdit>("lineEdit_password")->text(), store ? QStringLiteral("old-clear") : QString());
        QCOMPARE(c.child<QLineEdit>("lineEdit_username")->text(), QStringLiteral("u"));
    }

    void environmentAddresses_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("unfinished");
        // The token is given as t+1 and must appear as t%2B1, because a bare + in a query is
        // commonly read as a space.
        QTest::newRow("unset") << QString() << "https://lottery.example.test/api/pln/account/pln?token=t%2B1"
                               << "https://lottery.example.test/api/pln/lottery/unscraped?token=t%2B1";
        QTest::newRow("production") << "lottery" << "https://lottery.example.test/api/pln/account/pln?token=t%2B1"
                                    << "https://lottery.example.test/api/pln/lottery/unscraped?token=t%2B1";
        // Only this value changes the result: from the one configured address it gives http in
        // place of https, test as the first host label, and test in place of lottery in the orders
        // path.
        QTest::newRow("test") << "test" << "http://test.example.test/api/pln/account/pln?token=t%2B1"
                              << "http://test.example.test/api/pln/test/unscraped?token=t%2B1";
    }
    void environmentAddresses()
    {
        QFETCH(QString, env);
        QFETCH(QString, account);
        QFETCH(QString, unfinished);
        LYTest::LYTempAppData appData;
        appData.writeServices({{AnchorAccountApi::apiKey(), QStringLiteral("https://lottery.example.test")}});
        Rara::LYConfig(LotteryConfig::path()).setConfigStr(QStringLiteral("ENV"), QStringLiteral("env"), env);
        QCOMPARE(AnchorAccountApi::accountUrl(QStringLiteral("t+1")).toString(QUrl::FullyEncoded), account);
        QCOMPARE(AnchorAccountApi::unfinishedOrdersUrl(QStringLiteral("t+1")).toString(QUrl::FullyEncoded), unfinished);
    }

    void customerServiceOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://help.example.test/chat" << true;
        QTest::newRow("http") << "http://help.example.test" << true;
        QTest::newRow("other scheme") << "file:///etc/passwd" << false;
        QTest::newRow("unset") << QString() << false;
    }
    void customerServiceOpensOnlyWebAddresses()
    {
        QFETCH(QString, setting);
        QFETCH(bool, opened);
        LoginConsole c("support");
        // The setting is written after the window exists, so the click must read the address
        // afresh. The click is handled synchronously, which is why the result is compared without
        // waiting.
        c.appData.writeServices({{AnchorAccountApi::supportKey(), setting}});
        QTest::mouseClick(c.child<QPushButton>("pushButton_QQ"), Qt::LeftButton);
        QCOMPARE(c.opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(c.opened.first(), QUrl(setting));
    }

    // Builds its own window because the tick length has to be in the options at construction. The
    // events object and the store are declared before the window so that they are destroyed after
    // it.
    void verificationCountdown()
    {
        LYTest::LYTempAppData appData;
        LiveAnchorWelfareOptions o;
        ILiveEvent events(LYTest::fastWorker());
        LYTest::LYFakeSecretStore secrets;
        o.events = &events;
        o.secrets = &secrets;
        // At 5 ms a step, the rest of the count after 58 takes about 0.3 seconds.
        o.countdownTickMs = 5;
        o.hostBlock.name = LYTest::LYFakeHostBlock::uniqueName("count");
        LiveAnchorWelfare w(QString(), nullptr, nullptr, o);
        auto *button = w.findChild<QPushButton *>(QStringLiteral("pushButton_verificationCode"));
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("pushButton_modifyPwd")), Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->isEnabled());
        QVERIFY(waitFor([&] { return button->text() == QLatin1String("58"); }));
        QVERIFY(waitFor([&] { return button->isEnabled(); }));
        QCOMPARE(button->text(), QStringLiteral("send"));
    }
};

LY_TEST_MAIN(TestKTAnchorLogin)
#include "tst_KTAnchorLogin.moc"
