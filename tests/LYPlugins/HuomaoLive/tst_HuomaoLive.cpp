// The live start against the fake web host.
#include "HuomaoLive.h"
#include "LYCallWatch.h"
#include "LYCallbackRecords.h"
#include "LYFakeHuomaoWeb.h"
#include "LYLogCapture.h"
#include "LYSessionLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QJsonObject>
#include <QSemaphore>

using LYTest::LYFakeHuomaoWeb;
using LYTest::LYHttpAnswer;

namespace {

const QString kIngest = QStringLiteral("rtmp://127.0.0.1:1935");

QJsonObject emptyRecord()
{
    return {{"rtmp", ""}, {"code", ""}, {"roomUrl", ""}, {"iconUrl", ""}, {"uname", ""}, {"errorMsg", ""}};
}

} // namespace

class TestHuomaoLive : public QObject
{
    Q_OBJECT
    std::unique_ptr<LYTest::LYLogCapture> m_output;
    std::unique_ptr<LYTest::LYTempAppData> m_appData;
    std::unique_ptr<LYFakeHuomaoWeb> m_web;

    void writeServices(const QString &web, const QString &ingest)
    {
        m_appData->writeServices({{QStringLiteral("huomao.web"), web}, {QStringLiteral("huomao.ingest"), ingest}});
    }

private slots:
    void initTestCase() { m_output = LYTest::captureSessionLog(); }
    void cleanupTestCase() { m_output.reset(); }
    void init()
    {
        m_appData.reset(new LYTest::LYTempAppData);
        m_web.reset(new LYFakeHuomaoWeb);
        QVERIFY(m_web->listen());
        writeServices(m_web->webOrigin(), kIngest);
    }
    void cleanup()
    {
        m_web.reset();
        m_appData.reset();
    }

    // The settings page with the cookie, the room page without: push address
    // on the ingest host, the key, the room, nickname and avatar, the cookie
    // and the channel setting the start was given. No secret in the log.
    void startsWithTheLoginCookie()
    {
        m_output->clear();
        LYTest::LYCallbackRecords records;
        HuomaoLive live(records.callback());
        live.startLive(LYFakeHuomaoWeb::cookieText(), QStringLiteral("新标题 & 1"), QStringLiteral("-1"));
        QVERIFY(LYTest::waitFor([&] { return records.count() == 1; }));
        const QJsonObject expected{{"rtmp", kIngest + QStringLiteral("/live")},
                                   {"code", LYFakeHuomaoWeb::kPushKey},
                                   {"roomUrl", m_web->roomAddress()},
                                   {"iconUrl", LYFakeHuomaoWeb::kAvatar},
                                   {"uname", QString::fromUtf8(LYFakeHuomaoWeb::kNickname)},
                                   {"errorMsg", ""},
                                   {"cookie", LYFakeHuomaoWeb::cookieText()},
                                   {"extra", QJsonObject{{"roomName", QStringLiteral("新标题 & 1")}, {"rtmpType", "-1"}}}};
        QCOMPARE(records.json(0), expected);
        QVERIFY(records.thread(0) != QThread::currentThread());

        const auto settings = m_web->webRequests(QStringLiteral("/myroom/roominfo"));
        QCOMPARE(settings.size(), 1);
        QCOMPARE(QString::fromUtf8(settings.at(0).header("Cookie")), LYFakeHuomaoWeb::cookieText());
        const auto room = m_web->webRequests(QLatin1Char('/') + QLatin1String(LYFakeHuomaoWeb::kRoomNumber));
        QCOMPARE(room.size(), 1);
        QVERIFY(!room.at(0).hasHeader("Cookie"));

        const QString log = m_output->text();
        for (const char *secret : {LYFakeHuomaoWeb::kPushKey, LYFakeHuomaoWeb::kSession, LYFakeHuomaoWeb::kUid})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);
    }

    // Whatever is missing, one record comes, its six members empty, with
    // no cookie and no channel setting.
    void failsWithAnEmptyRecord_data()
    {
        QTest::addColumn<QString>("cookie");
        QTest::addColumn<int>("change"); // 0 none, 1 no ingest host, 2 no web host, 3 room page without its data
        QTest::addColumn<int>("settingsRequests");
        QTest::newRow("not logged in") << "tj_thisuid=1;" << 0 << 1;
        QTest::newRow("no ingest host") << LYFakeHuomaoWeb::cookieText() << 1 << 1;
        QTest::newRow("no web host") << LYFakeHuomaoWeb::cookieText() << 2 << 0;
        QTest::newRow("room page without its data") << LYFakeHuomaoWeb::cookieText() << 3 << 1;
    }
    void failsWithAnEmptyRecord()
    {
        QFETCH(QString, cookie);
        QFETCH(int, change);
        if (change == 1)
            writeServices(m_web->webOrigin(), QString());
        if (change == 2)
            writeServices(QString(), kIngest);
        if (change == 3)
            m_web->web().setAnswer(QLatin1Char('/') + QLatin1String(LYFakeHuomaoWeb::kRoomNumber),
                                   LYHttpAnswer::make(200, "<html>closed</html>", "text/html"));
        m_output->clear();
        LYTest::LYCallbackRecords records;
        HuomaoLive live(records.callback());
        live.startLive(cookie, QString(), QStringLiteral("-1"));
        QVERIFY(LYTest::waitFor([&] { return records.count() == 1; }));
        QCOMPARE(records.json(0), emptyRecord());
        QTEST(m_web->webRequests(QStringLiteral("/myroom/roominfo")).size(), "settingsRequests");
        QVERIFY(m_output->text().contains(QStringLiteral("get stream code Fail!")));
    }

    // A room page without an avatar still starts, with an empty icon.
    void noAvatar()
    {
        m_web->web().setAnswer(QLatin1Char('/') + QLatin1String(LYFakeHuomaoWeb::kRoomNumber),
                               LYHttpAnswer::make(200, "<script>var channelOneInfo = {\"nickname\":\"n\"};</script>", "text/html"));
        LYTest::LYCallbackRecords records;
        HuomaoLive live(records.callback());
        live.startLive(LYFakeHuomaoWeb::cookieText(), QString(), QStringLiteral("-1"));
        QVERIFY(LYTest::waitFor([&] { return records.count() == 1; }));
        QCOMPARE(records.json(0).value("code").toString(), QString::fromLatin1(LYFakeHuomaoWeb::kPushKey));
        QCOMPARE(records.json(0).value("uname").toString(), QStringLiteral("n"));
        QCOMPARE(records.json(0).value("iconUrl").toString(), QString());
    }

    // Starts asked for at once wait in line, each with its own values; the
    // caller is not held up: the starts return while the first one's page
    // is held back.
    void startsWaitInLine()
    {
        // Shared: a test that gives up early leaves the server's thread
        // nothing destroyed to wait on.
        const auto pageMayGo = std::make_shared<QSemaphore>();
        m_web->web().setAnswer(QStringLiteral("/myroom/roominfo"),
                               [pageMayGo] {
                                   LYHttpAnswer slow = LYHttpAnswer::make(
                                       200, LYFakeHuomaoWeb::settingsPage(QStringLiteral("/886699")), "text/html");
                                   slow.pieceSize = 200;
                                   slow.pieceDelayMs = 20;
                                   // Once let go, every page goes.
                                   slow.beforeAnswer = [pageMayGo] {
                                       if (pageMayGo->tryAcquire(1, 120000))
                                           pageMayGo->release();
                                   };
                                   return slow;
                               }());
        LYTest::LYCallbackRecords records;
        HuomaoLive live(records.callback());
        const bool returned = LYTest::LYCallWatch::returnsWhileItGoesOn(
            [&] {
                for (const char *name : {"one", "two", "three"})
                    live.startLive(LYFakeHuomaoWeb::cookieText(), QLatin1String(name), QStringLiteral("7"));
            },
            [&] { pageMayGo->release(); });
        if (returned)
            pageMayGo->release();
        QVERIFY2(returned, "a start waited for the page");
        QVERIFY(LYTest::waitFor([&] { return records.count() == 3; }));
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            names << records.json(i).value("extra").toObject().value("roomName").toString();
            // A relative room address is made absolute on the web host.
            QCOMPARE(records.json(i).value("roomUrl").toString(), m_web->roomAddress());
        }
        QCOMPARE(names, (QStringList{"one", "two", "three"}));
    }
};

LY_TEST_MAIN_CORE(TestHuomaoLive)
#include "tst_HuomaoLive.moc"
