// The live start against loopback fakes of the web and user-centre hosts.
#include "HuyaLive.h"
#include "HuyaLiveStart.h"
#include "HuyaWebAddress.h"
#include "LYFakeHuyaWeb.h"
#include "LYLogCapture.h"
#include "LYServiceConfig.h"
#include "LYSessionLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QThread>
#include <QUrl>

using LYTest::LYFakeHuyaWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// Runs the whole live start against two local servers, one for the web and user-info addresses and
// one for the user centre, and compares the JSON record it returns with an expected one. Each test
// writes the service addresses first, then sets the fakes' answers, then runs the start and looks
// at the record and the requests received. The record is compared as a whole object, so a surplus
// or absent member fails as surely as a wrong value. The last test sends starts through the worker
// and its callback instead of calling the start directly.
const QString kCookie = QStringLiteral("yyuid=50001234; username=anchor; udb_oar=secret-oar77;");
const QString kRoomName = QStringLiteral("今晚 & 明天");
// Goes out as game_id in the open-stream request, and comes back as rtmpType in "extra" when the
// stream was open already.
const QString kRtmpType = QStringLiteral("1663");

QJsonObject parse(const QString &record)
{
    return QJsonDocument::fromJson(record.toUtf8()).object();
}

// A failed start still names all six members, each an empty string; leaving one out would not
// compare equal.
QJsonObject emptyRecord()
{
    return {{"rtmp", ""}, {"code", ""}, {"roomUrl", ""}, {"iconUrl", ""}, {"uname", ""}, {"cookie", ""}};
}

// The room address is built from the fake's own origin and its yy number, so it has to be computed
// for each server rather than kept as a constant.
QJsonObject fullRecord(const LYFakeHuyaWeb &web)
{
    return {{"rtmp", LYFakeHuyaWeb::kRtmp},
            {"code", LYFakeHuyaWeb::kRtmpKey},
            {"roomUrl", web.webOrigin() + QLatin1Char('/') + QLatin1String(LYFakeHuyaWeb::kYy)},
            {"iconUrl", LYFakeHuyaWeb::kAvatar},
            {"uname", QString::fromUtf8(LYFakeHuyaWeb::kNickname)},
            {"cookie", kCookie}};
}

// The web and user-info services share one origin, so the user-info request is counted by
// web.web() and everything for the user centre by web.centre().
void writeServices(const LYTest::LYTempAppData &appData, const LYFakeHuyaWeb &web)
{
    appData.writeServices({{QStringLiteral("huya.web"), web.webOrigin()},
                           {QStringLiteral("huya.userinfo"), web.webOrigin()},
                           {QStringLiteral("huya.usercentre"), web.centreOrigin()}});
}

// Encodes the UTF-8 bytes, so a separator such as '&' inside a value becomes %26 and cannot split
// the query.
QByteArray encoded(const char *utf8)
{
    return QUrl::toPercentEncoding(QString::fromUtf8(utf8));
}

} // namespace

// The log capture lives as long as the whole run and is shared by the tests, so a test that reads
// it clears it before its own start; otherwise lines of an earlier test would count.
class TestHuyaLive : public QObject
{
    Q_OBJECT
    std::unique_ptr<LYTest::LYLogCapture> m_output;

private slots:
    void initTestCase() { m_output = LYTest::captureSessionLog(); }
    void cleanupTestCase() { m_output.reset(); }

    // Not open yet: the game info's values go back in the open-stream
    // request, each percent-encoded, and the record has no "extra".
    void opensTheStream()
    {
        LYTest::LYTempAppData appData;
        LYFakeHuyaWeb web;
        QVERIFY(web.listen());
        writeServices(appData, web);
        m_output->clear();
        const QJsonObject record = parse(HuyaLiveStart::run(kCookie, kRoomName, kRtmpType));
        QCOMPARE(record, fullRecord(web));

        const QList<LYHttpRequest> info = web.web().requests();
        QCOMPARE(info.size(), 1);
        QCOMPARE(info.at(0).path, QStringLiteral("/user/getUserInfo"));
        // The uid is the cookie's yyuid value.
        QCOMPARE(info.at(0).query, QStringLiteral("callback=&uid=50001234"));
        const QList<LYHttpRequest> open = web.centreRequests(QStringLiteral("ajaxGetOpenRtmpAddr"));
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.at(0).query.toLatin1(), "m=ProfileSetting&do=ajaxGetOpenRtmpAddr&game_id=1663&live_desc="
                                                  + encoded(LYFakeHuyaWeb::kLiveDesc) + "&game_name="
                                                  + encoded(LYFakeHuyaWeb::kGameName) + "&live_flag=1&read_only=0");
        QCOMPARE(web.centreRequests(QStringLiteral("ajaxQueryRtmpAddr")).size(), 1);
        QCOMPARE(web.centreRequests(QStringLiteral("ajaxGetGameInfoNew")).size(), 1);
        QCOMPARE(web.centre().requests().first().path, QStringLiteral("/"));
        QList<LYHttpRequest> all = web.web().requests() + web.centre().requests();
        // One user-info request and four to the user centre: the front page, the query for an open
        // stream, the game info and the opening itself.
        QCOMPARE(all.size(), 5);
        for (const LYHttpRequest &r : all)
            QCOMPARE(QString::fromUtf8(r.header("Cookie")), kCookie);

        // Neither the key, the push address nor the cookie reaches the log.
        const QString log = m_output->text();
        for (const char *secret : {LYFakeHuyaWeb::kRtmpKey, LYFakeHuyaWeb::kRtmp, "secret-oar77"})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);
    }

    void alreadyOpenGivesExtra()
    {
        LYTest::LYTempAppData appData;
        LYFakeHuyaWeb web;
        QVERIFY(web.listen());
        writeServices(appData, web);
        web.setStreamOpen(true);
        QJsonObject expected = fullRecord(web);
        expected.insert("extra", QJsonObject{{"roomName", kRoomName}, {"rtmpType", kRtmpType}});
        QCOMPARE(parse(HuyaLiveStart::run(kCookie, kRoomName, kRtmpType)), expected);
        // With a push address already there, neither the game info is asked for nor the stream
        // opened a second time.
        QCOMPARE(web.centreRequests(QStringLiteral("ajaxGetGameInfoNew")).size(), 0);
        QCOMPARE(web.centreRequests(QStringLiteral("ajaxGetOpenRtmpAddr")).size(), 0);
    }

    // No push address after opening: every member empty, and the line that
    // says so.
    void openingFails_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no key") << QByteArray("{\"status\":200,\"data\":{\"rtmpAddr\":\"rtmp://x/\",\"rtmpKey\":\"\"}}");
        QTest::newRow("no address") << QByteArray(R"({"status":200,"data":{"rtmpKey":"k"}})");
        QTest::newRow("nothing") << QByteArray(R"({"status":200,"data":{}})");
        // The second "data" alone would be a good answer, with address and key. The start must
        // still fail, so a repeated key may not be settled by taking the last one.
        QTest::newRow("a key named twice")
            << QByteArray("{\"status\":200,\"data\":[1],\"data\":{\"rtmpAddr\":\"rtmp://x/\",\"rtmpKey\":\"k\"}}");
    }
    void openingFails()
    {
        QFETCH(QByteArray, answer);
        LYTest::LYTempAppData appData;
        LYFakeHuyaWeb web;
        QVERIFY(web.listen());
        writeServices(appData, web);
        web.setOpenAnswer(answer);
        m_output->clear();
        // Failure is all or nothing: the cookie and the user's details are blank too, although the
        // fakes' other pages were left as they were.
        QCOMPARE(parse(HuyaLiveStart::run(kCookie, kRoomName, kRtmpType)), emptyRecord());
        QVERIFY(m_output->text().contains(QLatin1String("get stream code Fail!")));
    }

    // Failed requests leave their members empty; the start goes on.
    void failedPagesLeaveTheirMembersEmpty()
    {
        LYTest::LYTempAppData appData;
        LYFakeHuyaWeb web;
        QVERIFY(web.listen());
        writeServices(appData, web);
        // One failure is a dropped connection, the other an HTTP 500 with a body; both must count
        // as no page. The push address, its key and the cookie still come through.
        web.web().setAnswer(QStringLiteral("/user/getUserInfo"), LYHttpAnswer::close());
        web.centre().setAnswer(QStringLiteral("/"), LYHttpAnswer::make(500, "busy"));
        QJsonObject expected = fullRecord(web);
        expected["iconUrl"] = "";
        expected["roomUrl"] = "";
        expected["uname"] = "";
        QCOMPARE(parse(HuyaLiveStart::run(kCookie, kRoomName, kRtmpType)), expected);
    }

    // The cookie goes to no host outside the web root's domain, nor anywhere
    // without a user-centre host.
    void cookieStaysWithThePlatform()
    {
        LYTest::LYTempAppData appData;
        LYFakeHuyaWeb web;
        QVERIFY(web.listen());
        // The web root is now on another domain than the user-centre fake, which therefore may not
        // be sent the cookie.
        appData.writeServices({{QStringLiteral("huya.web"), QStringLiteral("https://www.example.com")},
                               {QStringLiteral("huya.userinfo"), web.webOrigin()},
                               {QStringLiteral("huya.usercentre"), web.centreOrigin()}});
        QCOMPARE(parse(HuyaLiveStart::run(kCookie, kRoomName, kRtmpType)), emptyRecord());
        QCOMPARE(web.web().requestCount() + web.centre().requestCount(), 0);

        appData.writeServices({{QStringLiteral("huya.web"), web.webOrigin()},
                               {QStringLiteral("huya.userinfo"), web.webOrigin()},
                               {QStringLiteral("huya.usercentre"), QString()}});
        QCOMPARE(parse(HuyaLiveStart::run(kCookie, kRoomName, kRtmpType)), emptyRecord());
        // The user-info host would be within the web root's domain here, yet it gets no request
        // either: without a user centre the start ends before its first fetch.
        QCOMPARE(web.web().requestCount() + web.centre().requestCount(), 0);
    }

    // Each row goes through all three extractors, so it also shows that a text meant for one
    // yields nothing from the others.
    void pagePatterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("yy");
        QTest::addColumn<QString>("name");
        QTest::newRow("centre page") << QString::fromUtf8(LYFakeHuyaWeb::centrePage("42", QStringLiteral("名字")))
                                     << "" << "42" << "名字";
        QTest::newRow("half-width parentheses") << "<em>(YY:42)</em>" << "" << "" << "";
        QTest::newRow("uid before ';'") << "a=1; yyuid=77; b=2" << "77" << "" << "";
        // The closing ';' is part of the pattern: "yyuid=77; b=2" gives 77, but the same value at
        // the end of the cookie gives nothing. The cookies used for starts in these tests
        // therefore have a ';' after the uid.
        QTest::newRow("uid last, no ';'") << "a=1; yyuid=77" << "" << "" << "";
    }
    void pagePatterns()
    {
        QFETCH(QString, text);
        QTEST(HuyaLiveStart::uidOf(text), "uid");
        QTEST(HuyaLiveStart::yyOf(text), "yy");
        QTEST(HuyaLiveStart::nameOf(text), "name");
    }

    // A second start while the first runs waits in the worker's line, not on
    // its caller, and runs with its own values.
    void workerRunsStartsInTurn()
    {
        LYTest::LYTempAppData appData;
        LYFakeHuyaWeb web;
        QVERIFY(web.listen());
        writeServices(appData, web);
        // An open stream makes the record carry "extra", whose roomName tells which start it
        // belongs to.
        web.setStreamOpen(true);
        QMutex mutex;
        QStringList records;
        QList<QThread *> threads;
        {
            HuyaLive worker([&](QString record) {
                QMutexLocker lock(&mutex);
                records << record;
                threads << QThread::currentThread();
            });
            worker.startLive(QStringLiteral("yyuid=1;"), QStringLiteral("first"), QStringLiteral("1"));
            worker.startLive(QStringLiteral("yyuid=2;"), QStringLiteral("second"), QStringLiteral("2"));
            QVERIFY(LYTest::waitFor([&] { QMutexLocker lock(&mutex); return records.size() == 2; }, 30000));
        }
        // The records must come in the order of the calls, and each must hold the values of its
        // own start: the room name is checked on the first, the cookie on the second.
        QCOMPARE(parse(records.at(0)).value("extra").toObject().value("roomName").toString(), QStringLiteral("first"));
        QCOMPARE(parse(records.at(1)).value("cookie").toString(), QStringLiteral("yyuid=2;"));
        // The callback runs on a thread other than the caller's, so code that receives records
        // must do its own locking or hand-over.
        QVERIFY(threads.at(0) != QThread::currentThread());
    }
};

LY_TEST_MAIN_CORE(TestHuyaLive)
#include "tst_HuyaLive.moc"
