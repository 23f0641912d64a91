/*
 * Sends requests through SxbServerHelper to a fake business server inside the test process and
 * checks what the callback gets back. Each request goes through run(), which passes collect() and
 * a Result to the helper and then turns the event loop until the answer is in. initTestCase() has
 * to come first, since it starts the server and writes its address into the services settings.
 * Later tests give single commands a canned or stalled answer, or replace the settings for their
 * own length. The message tests at the end need no server.
 */
#include "LotteryServices.h"
#include "LYFakeBusinessServer.h"
#include "LYLogCapture.h"
#include "LYModalDialogs.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"
#include "SxbServerHelper.h"

#include <QLabel>
#include <QMessageBox>

using LYTest::LYHttpAnswer;

namespace {

// What one request's callback delivered. A code of -1 means that it never ran, since no test
// expects that value.
struct Result
{
    int calls = 0;
    int code = -1;
    QString info;
    QVariantMap data;
};

// The callback knows nothing of the test object, so user carries the address of the caller's
// Result. Calls are counted rather than flagged, so that a second answer to one request shows up
// as 2.
void collect(int code, QString info, QVariantMap data, void *user)
{
    auto *r = static_cast<Result *>(user);
    ++r->calls;
    r->code = code;
    r->info = info;
    r->data = data;
}

// The user sees these texts, so the tests compare them whole. The tests tie the codes to them: 1
// is the timeout, 2 a network error, and 3 a reply that could not be understood.
const QString kTimeout = QStringLiteral("连接SDK服务器超时，请检查你的网络状态并重启软件。");
const QString kNetwork = QStringLiteral("网络应答错误，请检查你的网络状态并重启软件。");
const QString kParse = QStringLiteral("数据解析错误，请检查你的网络状态并重启软件。");

} // namespace

class TestKTSxbServerHelper : public QObject
{
    Q_OBJECT

    LYTest::LYFakeBusinessServer server;
    std::unique_ptr<LYTest::LYTempAppData> appData;

    // Makes one request and waits for its answer. The Result lives on this stack frame and the
    // helper holds its address, so the function must not return while a callback may still come.
    // If the callback runs inside the call itself, an empty Result goes back, and its code of -1
    // fails the caller's comparison.
    Result run(LotteryProgram program, const QVariantMap &body, const QString &svc, const QString &cmd, int timeoutMs = 30000)
    {
        Result r;
        SxbServerHelper::request(program, body, svc, cmd, &collect, &r, timeoutMs);
        // Never inside the call.
        if (r.calls != 0)
            return Result();
        // The wait is twice the default timeout of 30 s, so the helper's own timeout answer comes
        // before this gives up.
        LYTest::waitFor([&] { return r.calls > 0; }, 60000);
        // A wrongly repeated callback gets a moment to arrive, so that the checks for exactly one
        // call mean something.
        QTest::qWait(50);
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        appData = std::make_unique<LYTest::LYTempAppData>();
        // The helper takes no address as an argument. It finds the server through this settings
        // entry, so the entry must be there before the first request.
        appData->writeServices({{LotteryServices::businessKey(), server.base()}});
    }

    void loginGivesSignatureAndToken()
    {
        const Result r = run(LotteryProgram::Console, {{"id", "u1"}, {"pwd", "p"}, {"appid", "1400"}}, "account", "login");
        QCOMPARE(r.calls, 1);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.info, QString());
        QCOMPARE(r.data.value("userSig").toString(), QStringLiteral("sig-u1"));
        QCOMPARE(r.data.value("token").toString(), QStringLiteral("tok-u1"));
        // The body as the server received it, which shows that the password went out unchanged.
        QCOMPARE(server.lastBody("account", "login").value("pwd").toString(), QStringLiteral("p"));
    }

    void replies_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::addColumn<int>("program");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("info");
        const int console = int(LotteryProgram::Console);
        const int centre = int(LotteryProgram::Centre);
        // A numeric errorCode passes through as it is, together with the server's own text.
        QTest::newRow("server error") << LYHttpAnswer::make(200, R"({"errorCode":10004,"errorInfo":"e"})") << console << 10004 << "e";
        QTest::newRow("array") << LYHttpAnswer::make(200, "[]") << console << 3 << kParse;
        QTest::newRow("not json") << LYHttpAnswer::make(200, "<html>") << centre << 3 << kParse;
        // Without an errorCode the reply counts as unreadable, code 3, but the server's errorInfo
        // is still kept as the text.
        QTest::newRow("no code") << LYHttpAnswer::make(200, R"({"errorInfo":"why"})") << console << 3 << "why";
        // The text "0" must not pass for the number 0, which would mean success. No errorInfo was
        // sent, so the text is empty.
        QTest::newRow("code as text") << LYHttpAnswer::make(200, R"({"errorCode":"0"})") << console << 3 << "";
        // Neither of the two values is picked: a repeated key makes the whole reply a parse error,
        // and its errorInfo is dropped too.
        QTest::newRow("key named twice")
            << LYHttpAnswer::make(200, R"({"errorCode":[1],"errorCode":10004,"errorInfo":"e"})") << centre << 3 << kParse;
        QTest::newRow("closed") << LYHttpAnswer::close() << console << 2 << kNetwork;
        QTest::newRow("closed centre") << LYHttpAnswer::close() << centre << 2 << kNetwork;
    }
    void replies()
    {
        QFETCH(LYHttpAnswer, answer);
        QFETCH(int, program);
        QFETCH(int, code);
        QFETCH(QString, info);
        server.setAnswer("live", "heartbeat", answer);
        const Result r = run(LotteryProgram(program), {{"token", "t"}, {"roomnum", 5}}, "live", "heartbeat");
        QCOMPARE(r.calls, 1);
        QCOMPARE(r.code, code);
        QCOMPARE(r.info, info);
        // No row here is a success, and a failed request hands over no data, even where the reply
        // was valid JSON.
        QVERIFY(r.data.isEmpty());
    }

    void noReplyInTimeIsCodeOne()
    {
        // The server leaves this command unanswered, so only the 300 ms limit passed below can end
        // the request.
        server.stall("live", "roomidlist");
        const Result r = run(LotteryProgram::Centre, {}, "live", "roomidlist", 300);
        QCOMPARE(r.calls, 1);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.info, kTimeout);
    }

    void unsetAddressIsANetworkErrorWithAClearLine()
    {
        LYTest::LYTempAppData empty;
        empty.writeServices({{LotteryServices::businessKey(), QString()}});
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardNothing);
        const Result r = run(LotteryProgram::Console, {}, "live", "create");
        QCOMPARE(r.code, 2);
        QVERIFY(log.count(LotteryServices::businessKey()) > 0);
    }

    void bodies()
    {
        QCOMPARE(SxbServerHelper::bodyText({}), QStringLiteral("{\n}\n"));
        // The map is filled as token, roomnum, id but written as id, roomnum, token, because
        // QVariantMap keeps its keys sorted. The number stays without quotes.
        QCOMPARE(SxbServerHelper::bodyText({{"token", "t"}, {"roomnum", 12}, {"id", "a"}}),
                 QStringLiteral("{\n    \"id\": \"a\",\n    \"roomnum\": 12,\n    \"token\": \"t\"\n}\n"));
    }

    void centreLogShowsNoSecret()
    {
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardNothing);
        const Result r = run(LotteryProgram::Centre, {{"id", "u2"}, {"pwd", "PASSWORD-X"}, {"token", "TOKEN-X"}}, "account", "login");
        QCOMPARE(r.code, 0);
        // The request must have been logged at all; otherwise the zero counts below would also
        // hold for an empty log.
        QVERIFY(log.count(QStringLiteral("svc=account cmd=login")) > 0);
        QCOMPARE(log.count(QStringLiteral("PASSWORD-X")), 0);
        QCOMPARE(log.count(QStringLiteral("TOKEN-X")), 0);
        // The signature comes from the reply, not from the request, so this covers the logging of
        // answers as well.
        QCOMPARE(log.count(QStringLiteral("sig-u2")), 0);
    }

    void errorCodeMessages_data()
    {
        QTest::addColumn<int>("program");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The console puts three blanks after the first colon and the centre one, so the two
        // programs need separate rows.
        QTest::newRow("console") << int(LotteryProgram::Console) << 10004 << "e" << QStringLiteral("错误码:   10004\n错误信息: e");
        QTest::newRow("centre") << int(LotteryProgram::Centre) << 10004 << "e" << QStringLiteral("错误码: 10004\n错误信息: e");
        // The centre translates the text before showing it. The odd spelling is the table's key
        // and has to match letter for letter.
        QTest::newRow("centre looks keys up") << int(LotteryProgram::Centre) << 3 << "Josn parse error."
                                              << QStringLiteral("错误码: 3\n错误信息: ") + kParse;
    }
    void errorCodeMessages()
    {
        QFETCH(int, program);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(SxbServerHelper::errorCodeMessage(LotteryProgram(program), code, text), message);
    }

    void errorBoxShowsTitleAndMessage()
    {
        QString title, text;
        // This must be set up before the box opens, since the call that shows it does not return
        // while the box is up. If some other widget appears, title and text stay empty and the
        // comparisons at the end fail.
        LYTest::whenModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box) {
                title = box->windowTitle();
                text = box->text();
                QCOMPARE(box->icon(), QMessageBox::Critical);
            }
            // Closing the box lets showErrorCodeBox() return. It is done for any widget, so an
            // unexpected one cannot hang the test.
            w->close();
        });
        SxbServerHelper::showErrorCodeBox(LotteryProgram::Console, 10004, QStringLiteral("e"), nullptr, QStringLiteral("登录服务器出错"));
        QCOMPARE(title, QStringLiteral("登录服务器出错"));
        QCOMPARE(text, QStringLiteral("错误码:   10004\n错误信息: e"));
    }
};

LY_TEST_MAIN(TestKTSxbServerHelper)

#include "tst_KTSxbServerHelper.moc"
