// The live start against a loopback fake of the web host.
#include "LYFakePandaWeb.h"
#include "LYLogCapture.h"
#include "LYResolveJson.h"
#include "LYServiceConfig.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "PandaLive.h"
#include "PandaLiveStart.h"
#include "PandaWebAddress.h"
#include "LYSessionLogCapture.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QUrlQuery>

using LYTest::LYFakePandaWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// The "sess42" in it is searched for in the log later, so the two must be changed together.
const QString kCookie = QStringLiteral("I=r%3D77;R=r1;SESSCYPHP=sess42;monitor_count=2;");

QJsonObject parse(const QString &record)
{
    return QJsonDocument::fromJson(record.toUtf8()).object();
}

// A failed start still names all six keys, each with an empty text. That sets it apart from the
// empty object parse() gives for a record that is not JSON.
QJsonObject emptyRecord()
{
    return {{"rtmp", ""}, {"code", ""}, {"roomUrl", ""}, {"iconUrl", ""}, {"uname", ""}, {"cookie", ""}};
}

// Only the push address and the room's address differ between the tests. The key, picture and name
// are the fake's own constants, and the cookie is the one the start was given.
QJsonObject startedRecord(const QString &rtmp, const QString &roomUrl)
{
    return {{"rtmp", rtmp},
            {"code", LYFakePandaWeb::kRoomKey},
            {"roomUrl", roomUrl},
            {"iconUrl", LYFakePandaWeb::kAvatar},
            {"uname", QString::fromUtf8(LYFakePandaWeb::kNickname)},
            {"cookie", kCookie}};
}

// services.ini with the web host on the fake, the site root and ingest host.
void writeServices(const LYTest::LYTempAppData &appData, const LYFakePandaWeb &web,
                   const QString &ingest = QStringLiteral("rtmp://ingest.test:1935"))
{
    // The site root differs from the fake's origin on purpose: a room address built on the host
    // that answered, and not on the site root, would fail the comparison.
    appData.writeServices({{QStringLiteral("panda.web"), web.origin()},
                           {QStringLiteral("panda.site"), QStringLiteral("http://site.test")},
                           {QStringLiteral("panda.ingest"), ingest}});
}

} // namespace

// Most tests write the services, then call PandaLiveStart::run(), which returns the record
// directly; only the last goes through the worker. The log capture is shared by all of them, so a
// test that reads it has to clear it first.
class TestPandaLive : public QObject
{
    Q_OBJECT
    std::unique_ptr<LYTest::LYLogCapture> m_output;

private slots:
    void initTestCase() { m_output = LYTest::captureSessionLog(); }
    void cleanupTestCase() { m_output.reset(); }

    // The user request and the status request carry the cookie; the record
    // carries the push address, the key, the room on the site root, the
    // anchor and the cookie, and nothing else.
    void startGivesThePushAddress()
    {
        LYTest::LYTempAppData appData;
        LYFakePandaWeb web;
        QVERIFY(web.listen());
        writeServices(appData, web);
        m_output->clear();
        // The request's time stamp counts milliseconds from 08:00 local time on 1 January 1970,
        // not from the UTC epoch. In a zone eight hours ahead of UTC the two are the same; on a
        // machine set to UTC the stamp is 28,800,000 smaller.
        const QDateTime origin(QDate(1970, 1, 1), QTime(8, 0), Qt::LocalTime);
        // Taken just before and just after the run, these two bound the stamp. The check includes
        // both ends, since all three may fall in the same millisecond.
        const qint64 before = QDateTime::currentMSecsSinceEpoch() - origin.toMSecsSinceEpoch();
        const QString record = PandaLiveStart::run(kCookie);
        const qint64 after = QDateTime::currentMSecsSinceEpoch() - origin.toMSecsSinceEpoch();

        QCOMPARE(parse(record),
                 startedRecord(QString::fromLatin1(LYFakePandaWeb::kRtmp),
                               QStringLiteral("http://site.test/") + QString::fromLatin1(LYFakePandaWeb::kRoomId)));
        const QList<LYHttpRequest> requests = web.server().requests();
        // The order is fixed: the token in the status request's body comes from the answer to the
        // user request.
        QCOMPARE(requests.size(), 2);
        const LYHttpRequest &user = requests.at(0);
        QCOMPARE(user.method, QByteArray("GET"));
        QCOMPARE(user.path, QStringLiteral("/ajax_get_myinfo"));
        // Only the start of the query is compared because the stamp after it changes with each
        // run. The room number is sent empty.
        QVERIFY2(user.query.startsWith(QStringLiteral("option=bamboos,ishost,isbanned,exp,badge&roomid=&_=")),
                 qPrintable(user.query));
        // A missing or unreadable stamp becomes 0 here, which lies below the lower bound and so
        // fails the check.
        const qint64 stamp = user.queryItems().queryItemValue(QStringLiteral("_")).toLongLong();
        QVERIFY(stamp >= before && stamp <= after);
        const LYHttpRequest &status = requests.at(1);
        QCOMPARE(status.method, QByteArray("POST"));
        QCOMPARE(status.path, QStringLiteral("/live_status_set"));
        QCOMPARE(status.body, QByteArray("token=") + LYFakePandaWeb::kToken + "&status=2");
        // Spaces are taken out before comparing, so that pairs joined by "; " still match kCookie,
        // which has none.
        for (const LYHttpRequest &r : requests)
            QCOMPARE(QString::fromUtf8(r.header("Cookie")).remove(QLatin1Char(' ')), kCookie);

        // Neither the token nor the push key reaches the log.
        const QString log = m_output->text();
        // This line shows that the capture did hold the run's output. Without it the checks below
        // would also pass on an empty log.
        QVERIFY(log.contains(QLatin1String("FirstShow Success!")));
        for (const char *secret : {LYFakePandaWeb::kToken, LYFakePandaWeb::kRoomKey, "sess42"})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);
    }

    // What the status request's answer leads to.
    void statusAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("ingest");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("rtmp");
        const QString given = QString::fromLatin1(LYFakePandaWeb::kRtmp);
        const QString key = QString::fromLatin1(LYFakePandaWeb::kRoomKey);
        const QString ingest = QStringLiteral("rtmp://ingest.test:1935");
        QTest::newRow("started") << LYFakePandaWeb::liveAnswer(0, given, key) << ingest << true << given;
        // With no address in the answer, the record's address is the ingest host followed by
        // "/live_panda/".
        QTest::newRow("no push address: the ingest host's")
            << LYFakePandaWeb::liveAnswer(0, QString(), key) << ingest << true
            << "rtmp://ingest.test:1935/live_panda/";
        // With neither address there is nothing to build from, yet errno 0 still makes it a
        // started record: rtmp is empty and the other five fields are filled.
        QTest::newRow("no push address, no ingest host")
            << LYFakePandaWeb::liveAnswer(0, QString(), key) << "" << true << "";
        // Success needs the number 0. The text "0" is refused here, although the channel dialog's
        // requests accept it.
        QTest::newRow("errno 0 as a text") << LYFakePandaWeb::liveAnswer(QStringLiteral("0"), given, key) << ingest
                                           << false << "";
        QTest::newRow("errno not 0") << LYFakePandaWeb::liveAnswer(200, given, key) << ingest << false << "";
        // A missing errno is not taken as 0, even though the answer holds an address and a key.
        QTest::newRow("no errno") << QByteArray("{\"data\":{\"rtmp\":\"rtmp://x/\",\"room_key\":\"k\"}}") << ingest
                                  << false << "";
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << ingest << false << "";
        // If the second errno won, this would count as started. Naming a key twice spoils the
        // whole answer.
        QTest::newRow("a key named twice")
            << QByteArray("{\"errno\":[1],\"errno\":0,\"data\":{\"rtmp\":\"rtmp://x/\",\"room_key\":\"k\"}}") << ingest
            << false << "";
    }
    void statusAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, ingest);
        QFETCH(bool, started);
        QFETCH(QString, rtmp);
        LYTest::LYTempAppData appData;
        LYFakePandaWeb web;
        QVERIFY(web.listen());
        // The ingest host is passed explicitly, as an empty one must reach the settings in place
        // of the helper's default.
        writeServices(appData, web, ingest);
        web.setLiveAnswer(answer);
        const QJsonObject record = parse(PandaLiveStart::run(kCookie));
        // The whole record is compared in both cases, so a refused start may not leave a room
        // address or the cookie behind.
        if (started) {
            QCOMPARE(record, startedRecord(rtmp, QStringLiteral("http://site.test/")
                                                     + QString::fromLatin1(LYFakePandaWeb::kRoomId)));
        } else {
            QCOMPARE(record, emptyRecord());
        }
    }

    // The user request fails or names no token: the status request still
    // goes out, its token empty; a failed status request gives the empty
    // record.
    void userOrStatusRequestFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("user answer without token")
            << "/ajax_get_myinfo" << LYHttpAnswer::make(200, R"({"errno":0,"data":{"roomId":"1"}})") << QByteArray("token=&status=2");
        QTest::newRow("user request closed") << "/ajax_get_myinfo" << LYHttpAnswer::close() << QByteArray("token=&status=2");
        // The token "t" is there to be read, but the doubled "data" voids the answer, so the
        // status request goes out with an empty token.
        QTest::newRow("user answer naming a key twice")
            << "/ajax_get_myinfo" << LYHttpAnswer::make(200, R"({"data":[1],"data":{"roomId":"1","token":"t"}})")
            << QByteArray("token=&status=2");
        // Sent as it stands, the "&" in this token would begin a second status field and the "+"
        // would be read as a space. Encoded, "a&status=9 +" becomes "a%26status%3D9%20%2B".
        QTest::newRow("token to be encoded")
            << "/ajax_get_myinfo" << LYHttpAnswer::make(200, R"({"data":{"roomId":"1","token":"a&status=9 +"}})")
            << QByteArray("token=a%26status%3D9%20%2B&status=2");
        // Here the user request gets the fake's usual answer, so the body carries the real token;
        // only the second request breaks.
        QTest::newRow("status request closed") << "/live_status_set" << LYHttpAnswer::close()
                                               << QByteArray("token=") + LYFakePandaWeb::kToken + "&status=2";
    }
    void userOrStatusRequestFails()
    {
        QFETCH(QString, path);
        QFETCH(LYHttpAnswer, answer);
        QFETCH(QByteArray, body);
        LYTest::LYTempAppData appData;
        LYFakePandaWeb web;
        QVERIFY(web.listen());
        writeServices(appData, web);
        // The fake's answers are set by method as well as path, and the two requests differ in it:
        // the status request is a POST, the user request a GET.
        if (path == QLatin1String("/live_status_set"))
            web.server().setAnswer("POST", path, answer);
        else
            web.server().setAnswer("GET", path, answer);
        const QJsonObject record = parse(PandaLiveStart::run(kCookie));
        const QList<LYHttpRequest> posts = web.requests(QStringLiteral("/live_status_set"));
        // Exactly one: a failed user request must not suppress the status request, and a closed
        // connection must not lead to a second try.
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.at(0).body, body);
        // After a failed user request the outcome rests on the status answer alone, so the key
        // still arrives in the record.
        if (path == QLatin1String("/live_status_set"))
            QCOMPARE(record, emptyRecord());
        else
            QCOMPARE(record.value("code").toString(), QString::fromLatin1(LYFakePandaWeb::kRoomKey));
    }

    // An address set to empty ends in the same six-key record as a refused status answer.
    void noWebHostAsksNothing()
    {
        LYTest::LYTempAppData appData;
        appData.writeServices({{QStringLiteral("panda.web"), QString()}});
        QCOMPARE(parse(PandaLiveStart::run(kCookie)), emptyRecord());
    }

    // The plug-in brings its addresses' defaults.
    void defaultAddresses_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("web") << "panda.web" << "https://www.panda.tv";
        // An empty default is still a registered address. That is why the test asks
        // isKnownAddress() as well as comparing the value.
        QTest::newRow("chat info") << "panda.chatinfo" << "";
        QTest::newRow("mobile API") << "panda.mobile" << "";
        QTest::newRow("site root") << "panda.site" << "https://www.panda.tv";
        QTest::newRow("image host") << "panda.image" << "";
        QTest::newRow("ingest host") << "panda.ingest" << "";
    }
    void defaultAddresses()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // No services are written into this folder, so nothing from a test's own settings stands
        // in for the defaults.
        LYTest::LYTempAppData noFile;
        // This runs again for each data row in the same process, so registering has to bear being
        // repeated.
        PandaWebAddress::registerAddresses();
        QVERIFY(Rara::LYServiceConfig::isKnownAddress(key));
        QCOMPARE(Rara::LYServiceConfig::address(key), value);
    }

    // The worker runs each start in turn, each with its own cookie, and
    // hands each record over on its own thread.
    void workerRunsStartsInTurn()
    {
        LYTest::LYTempAppData appData;
        LYFakePandaWeb web;
        QVERIFY(web.listen());
        writeServices(appData, web);
        QMutex mutex;
        QStringList records;
        // These pointers are only ever compared. The worker is gone by the time they are read, so
        // they must not be followed.
        QList<QThread *> threads;
        {
            // The inner block ends the worker before the records are read without the lock, and
            // while the variables its callback refers to still exist.
            PandaLive worker([&](QString record) {
                QMutexLocker lock(&mutex);
                records << record;
                threads << QThread::currentThread();
            });
            // The second start is asked for without waiting for the first. Two records in this
            // order show that it neither replaced the first nor overtook it.
            worker.startLive(QStringLiteral("a=1;"), QStringLiteral("{\"roomName\":\"x\"}"));
            worker.startLive(QStringLiteral("b=2;"), QString());
            QTRY_COMPARE_WITH_TIMEOUT(([&] { QMutexLocker lock(&mutex); return records.size(); }()), 2, 30000);
        }
        QCOMPARE(parse(records.at(0)).value("cookie").toString(), QStringLiteral("a=1;"));
        QCOMPARE(parse(records.at(1)).value("cookie").toString(), QStringLiteral("b=2;"));
        QVERIFY(threads.at(0) != QThread::currentThread());
        const QList<LYHttpRequest> posts = web.requests(QStringLiteral("/live_status_set"));
        QCOMPARE(posts.size(), 2);
        // The second request has the second cookie and nothing kept from the first start.
        QCOMPARE(posts.at(1).header("Cookie"), QByteArray("b=2;"));
    }
};

LY_TEST_MAIN_CORE(TestPandaLive)
#include "tst_PandaLive.moc"
