// The live start against the fake web host: the four requests, their
// queries and bodies, the record, and what a missing piece leads to.
#include "LYCallbackRecords.h"
#include "LYFakeQuanminWeb.h"
#include "LYLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "QuanminLive.h"
#include "QuanminLiveStart.h"
#include "QuanminWebApi.h"
#include "SessionLogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <memory>

using LYTest::LYFakeQuanminWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

const QString kCookie = LYFakeQuanminWeb::cookieText();
const QString kUid = QString::fromLatin1(LYFakeQuanminWeb::kCookieUid);

// Text that is no JSON object gives an empty object, so a broken body or record shows up as a
// failed comparison in the caller.
QJsonObject parse(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

QJsonObject parse(const QString &text)
{
    return parse(text.toUtf8());
}

// A page request's query with its timestamp checked against now and then
// written as "T".
QString stamped(const QString &query)
{
    // The pattern needs an "&" on both sides, so it matches the timestamp only as a whole
    // parameter with others before and after it.
    static const QRegularExpression stamp(QStringLiteral("&timestamp=([0-9]+)&"));
    const QRegularExpressionMatch m = stamp.match(query);
    const qint64 t = m.captured(1).toLongLong();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QString out = query;
    // A timestamp from the future or more than 10 seconds old is left as it is, and the comparison
    // with pageQuery's "T" then fails. Replacing by captured position touches the digits alone:
    // "&timestamp=1700000000&" becomes "&timestamp=T&".
    if (m.hasMatch() && now - t >= 0 && now - t <= 10)
        out.replace(m.capturedStart(1), m.capturedLength(1), QStringLiteral("T"));
    return out;
}

// Gives the expected query of a page request for a screen at 0,0, already in the form that
// stamped() returns. Tests with another screen position replace "sw=0" themselves.
QString pageQuery(const QString &origin, const QString &refer, const QString &page, bool product)
{
    // One arg call with all six values fills the markers in a single pass. With chained calls, the
    // "%2F" and "%23" of the encoded page address would be taken for place markers by the next
    // call.
    return QStringLiteral("p=5&rid=-1&rcat=-1&uid=%1&no=-1&net=0&screen=3&device=%2&refer=%3&sw=0&sh=0&prepage=&url=%4"
                          "&viewid=%5&timestamp=T%6&ch=quanmin&cv=quanmin_pc")
        .arg(kUid, QString::fromLatin1(LYFakeQuanminWeb::kDevice), refer,
             QString::fromLatin1(QUrl::toPercentEncoding(origin + page)), QString::fromLatin1(LYFakeQuanminWeb::kViewId),
             product ? QStringLiteral("&env=product") : QString());
}

// The order is alphabetical because QJsonObject::keys() returns its keys sorted, and the tests
// compare the two lists directly.
QStringList sixKeys()
{
    return {QStringLiteral("code"), QStringLiteral("cookie"), QStringLiteral("iconUrl"),
            QStringLiteral("roomUrl"), QStringLiteral("rtmp"), QStringLiteral("uname")};
}

} // namespace

// QtTest calls init and cleanup around each test function and each data row, so request counts
// start at zero and a changed answer or setting does not reach the next row. The log capture is
// the exception: it spans the whole run, and tests that read it clear it first.
class TestQuanminLive : public QObject
{
    Q_OBJECT
    std::unique_ptr<LYTest::LYLogCapture> m_log;
    // Owned by the fixture: created in init and deleted in cleanup, which QtTest also runs after a
    // failed test. The same holds for appData.
    LYFakeQuanminWeb *web = nullptr;
    LYTest::LYTempAppData *appData = nullptr;

    // Gathers the requests of all paths in one list, so that their order across paths can be
    // checked. Asking the fake for one path would lose that order.
    QList<LYHttpRequest> apiRequests() const
    {
        QList<LYHttpRequest> out;
        for (const LYHttpRequest &r : web->web().requests())
            out << r;
        return out;
    }

private slots:
    void initTestCase()
    {
        // The session log writes to the debug output only while its file opens.
        QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).path());
        m_log.reset(new LYTest::LYLogCapture(LYTest::LYLogCapture::ForwardAllButDebug));
    }
    void cleanupTestCase() { m_log.reset(); }

    void init()
    {
        web = new LYFakeQuanminWeb;
        QVERIFY(web->listen());
        appData = new LYTest::LYTempAppData;
        // The portrait origin merely goes in front of the icon's path in the record. Names under
        // .test are reserved for testing, so no real host is meant.
        appData->writeServices({{QStringLiteral("quanmin.web"), web->webOrigin()},
                                {QStringLiteral("quanmin.portrait"), QStringLiteral("https://portrait.test")}});
    }
    void cleanup()
    {
        delete web;
        web = nullptr;
        delete appData;
        appData = nullptr;
    }

    // The four requests in order, each with the login cookie, and the record.
    void liveStart()
    {
        // Drops what earlier tests logged, so the check for secrets at the end looks at this start
        // alone.
        m_log->clear();
        // The space, "&", "#" and quotes would break a body put together by hand, which the
        // comparison of the update's title would show.
        const QString roomName = QStringLiteral("标题 & #1 \"x\"");
        // The point is the screen's position, and a negative x is valid: -1920 goes out as
        // "sw=-1920" and the y of 0 as "sh=0".
        const QString record = QuanminLiveStart::run(kCookie, roomName, QStringLiteral("12"), QPoint(-1920, 0));

        const QList<LYHttpRequest> requests = apiRequests();
        // This must come before the indexing below, which relies on exactly four entries.
        QCOMPARE(requests.size(), 4);
        const QStringList paths{requests[0].path, requests[1].path, requests[2].path, requests[3].path};
        QCOMPARE(paths, (QStringList{"/shouyin_api/user/info", "/room/viewSecretKey", "/room/view", "/room/update"}));
        const QList<QByteArray> methods{requests[0].method, requests[1].method, requests[2].method, requests[3].method};
        QCOMPARE(methods, (QList<QByteArray>{"GET", "POST", "POST", "POST"}));
        // Spaces are removed first, so the comparison does not depend on how the header spaces its
        // name and value pairs.
        for (const LYHttpRequest &r : requests)
            QCOMPARE(QString::fromUtf8(r.header("Cookie")).remove(QLatin1Char(' ')), kCookie);

        // The queries piece by piece, values from the cookie by their names.
        QCOMPARE(requests[0].query,
                 QStringLiteral("debug&cid=6&p=5&rid=-1&rcat=-1&%1&net=0&screen=3&device=%2&refer=liveapply"
                                "&sw=-1920&sh=0&sid=%3")
                     .arg(kUid, QString::fromLatin1(LYFakeQuanminWeb::kDevice),
                          QString::fromLatin1(LYFakeQuanminWeb::kSid)));
        const QString origin = web->webOrigin();
        // The three page requests differ in small ways. The key request names the playpath page
        // and has no "env=product". The view request has it and names the liveset page, but still
        // refers to playpath. The update both names and refers to liveset.
        QCOMPARE(stamped(requests[1].query),
                 pageQuery(origin, QStringLiteral("playpath"), QStringLiteral("/my/#/playpath/"), false)
                     .replace(QStringLiteral("sw=0"), QStringLiteral("sw=-1920")));
        QCOMPARE(stamped(requests[2].query),
                 pageQuery(origin, QStringLiteral("playpath"), QStringLiteral("/my/#/liveset/"), true)
                     .replace(QStringLiteral("sw=0"), QStringLiteral("sw=-1920")));
        QCOMPARE(stamped(requests[3].query),
                 pageQuery(origin, QStringLiteral("liveset"), QStringLiteral("/my/#/liveset/"), true)
                     .replace(QStringLiteral("sw=0"), QStringLiteral("sw=-1920")));
        // The page address survives whole: its "#" does not end the query.
        QCOMPARE(requests[1].queryItems().queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded),
                 origin + QStringLiteral("/my/#/playpath/"));
        // "cv" stands behind "url" in the query, so finding it shows that nothing after the page
        // address was cut off.
        QCOMPARE(requests[1].queryItems().queryItemValue(QStringLiteral("cv")), QStringLiteral("quanmin_pc"));

        // The bodies, written by a serializer.
        QCOMPARE(parse(requests[1].body), (QJsonObject{{"m", "room.viewSecretKey"}}));
        QCOMPARE(parse(requests[2].body), (QJsonObject{{"p", ""}}));
        // The caller passes just the title and the category. The announcement and intro are texts
        // of the fake host, so the start has to read them from an answer and send them back with
        // the update. The category stays text, "12" and not 12.
        QCOMPARE(parse(requests[3].body),
                 (QJsonObject{{"p", QJsonObject{{"title", roomName},
                                                {"categoryId", "12"},
                                                {"announcement", QString::fromUtf8(LYFakeQuanminWeb::kAnnouncement)},
                                                {"intro", QString::fromUtf8(LYFakeQuanminWeb::kIntro)},
                                                {"slug", ""}}}}));

        const QJsonObject expected{
            {"rtmp", LYFakeQuanminWeb::kRtmp},
            {"code", kUid + QStringLiteral("?key=") + QString::fromLatin1(LYFakeQuanminWeb::kSecretKey)},
            {"roomUrl", QUrl(origin).authority() + QStringLiteral("/8888")},
            {"iconUrl", "https://portrait.test/avatar/anchor.jpg"},
            {"uname", QString::fromUtf8(LYFakeQuanminWeb::kNickname)},
            {"cookie", kCookie},
            {"extra", QJsonObject{{"roomName", roomName}, {"rtmpType", "12"}}},
        };
        QCOMPARE(parse(record), expected);

        // Neither the cookie's values nor the push address and key are logged.
        const QString log = m_log->text();
        // An empty log would pass the search below without proving anything, so some text is
        // required first.
        QVERIFY(!log.isEmpty());
        for (const char *secret : {LYFakeQuanminWeb::kSecretKey, LYFakeQuanminWeb::kRtmp, LYFakeQuanminWeb::kSid,
                                   LYFakeQuanminWeb::kDevice, LYFakeQuanminWeb::kToken, LYFakeQuanminWeb::kViewId})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);
    }

    // Values are taken from the cookie by their exact names.
    void cookieValues_data()
    {
        QTest::addColumn<QString>("cookie");
        QTest::addColumn<QStringList>("values"); // uid, qm_di, sid, qm_viewid
        QTest::newRow("uid first") << "uid=1;qm_di=d;sid=s;qm_viewid=v;" << QStringList{"1", "d", "s", "v"};
        // "auid" and "my_sid" end in the names looked for. A plain text search would return 9 and
        // 8 instead of 1 and s.
        QTest::newRow("look-alike names") << "auid=9;my_sid=8;uid=1;sid=s;" << QStringList{"1", "", "s", ""};
        QTest::newRow("last without a semicolon") << "sid=s;uid=42" << QStringList{"42", "", "s", ""};
        // Only the first "=" parts name from value, so "sid=a=b==" yields "a=b==". Base64-like
        // values keep their padding this way.
        QTest::newRow("values holding =") << "sid=a=b==;uid=1;" << QStringList{"1", "", "a=b==", ""};
        QTest::newRow("none") << "" << QStringList{"", "", "", ""};
    }
    void cookieValues()
    {
        QFETCH(QString, cookie);
        QFETCH(QStringList, values);
        const QuanminWebApi::Identity id = QuanminWebApi::identityOf(cookie, QPoint(3, 4));
        QCOMPARE((QStringList{id.uid, id.device, id.sid, id.viewId}), values);
        QCOMPARE(id.screen, QPoint(3, 4));
    }

    // Without a push address, key, room or name there is no stream code:
    // the six members empty, no "extra", no "errorMsg".
    void failure_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<LYHttpAnswer>("answer");
        // The push address is present here and just the key is not. The record's "rtmp" is empty
        // all the same: a start gives all of its values or none.
        QTest::newRow("no secret key")
            << "/room/viewSecretKey"
            << LYHttpAnswer::make(200, "{\"data\":{\"domesticServer\":\"rtmp://x/live\"}}", "application/json");
        QTest::newRow("secret key fails") << "/room/viewSecretKey" << LYHttpAnswer::close();
        // The second "data" holds a usable address and key. The answer is still rejected as a
        // whole rather than the last value being taken.
        QTest::newRow("secret key naming a key twice")
            << "/room/viewSecretKey"
            << LYHttpAnswer::make(200, R"({"data":[1],"data":{"domesticServer":"rtmp://x/live","secretKey":"k"}})",
                                  "application/json");
        // The address and key come through in this row, yet the lack of a name alone empties the
        // entire record.
        QTest::newRow("no nickname")
            << "/shouyin_api/user/info" << LYHttpAnswer::make(200, R"({"data":{"no":8888}})", "application/json");
        QTest::newRow("user information not JSON")
            << "/shouyin_api/user/info" << LYHttpAnswer::make(500, "<html>error</html>", "text/html");
    }
    void failure()
    {
        QFETCH(QString, path);
        QFETCH(LYHttpAnswer, answer);
        // Replaces the answer of one path. The other three requests get the fake host's usual
        // answers, so the failure has a single cause.
        web->setAnswer(path, answer);
        m_log->clear();
        const QString record = QuanminLiveStart::run(kCookie, QString(), QStringLiteral("-1"), QPoint());
        const QJsonObject o = parse(record);
        QCOMPARE(o.keys(), sixKeys());
        for (const QString &key : sixKeys())
            QCOMPARE(o.value(key).toString(), QString());
        QVERIFY(m_log->text().contains(QLatin1String("get stream code Fail!")));
        // The other requests are still made.
        QCOMPARE(apiRequests().size(), 4);
    }

    // Writes the services again with an empty web origin. The result is the same six-key record as
    // for a failed start, and the fake host sees no request at all.
    void noWebHostNoRequest()
    {
        appData->writeServices({{QStringLiteral("quanmin.web"), QString()}});
        const QJsonObject o = parse(QuanminLiveStart::run(kCookie, QString(), QStringLiteral("-1"), QPoint()));
        QCOMPARE(o.keys(), sixKeys());
        QCOMPARE(o.value("rtmp").toString(), QString());
        QCOMPARE(web->web().requestCount(), 0);
    }

    // The worker: starts run one after another, each with its own values,
    // on the worker's thread; the caller never waits.
    void workerRunsStartsInTurn()
    {
        // Must outlive the worker, whose callback writes into it from another thread.
        LYTest::LYCallbackRecords results;
        {
            QuanminLive live(results.callback());
            live.startLive(kCookie, QStringLiteral("first"), QStringLiteral("1"));
            live.startLive(kCookie, QStringLiteral("second"), QStringLiteral("2"));
            QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 30000);
        }
        // Checking the name in the first record and the category in the second is enough to notice
        // swapped records or values mixed between the two starts.
        QCOMPARE(results.json(0).value("extra").toObject().value("roomName").toString(), QStringLiteral("first"));
        QCOMPARE(results.json(1).value("extra").toObject().value("rtmpType").toString(), QStringLiteral("2"));
        QVERIFY(results.thread(0) != QThread::currentThread());
        QCOMPARE(web->requests(QStringLiteral("/room/update")).size(), 2);
    }

    // Deleting the worker waits for a start under way, whose record still comes.
    void deleteWaitsForARunningStart()
    {
        // A stalled answer keeps the first request open until the total timeout of 1000 ms set
        // below ends it. That leaves time to delete the worker in the middle of a start and still
        // bounds the wait.
        web->setAnswer(QStringLiteral("/shouyin_api/user/info"), LYHttpAnswer::stall());
        appData->writeServices({{QStringLiteral("quanmin.web"), web->webOrigin()}},
                               {{QStringLiteral("http.totalTimeoutMs"), 1000}});
        LYTest::LYCallbackRecords results;
        {
            QuanminLive live(results.callback());
            live.startLive(kCookie, QString(), QStringLiteral("-1"));
            // Once the request has arrived, the start is certainly running when the block ends and
            // the destructor is called. Without this wait the worker might be deleted before it
            // had begun.
            QTRY_COMPARE(web->requests(QStringLiteral("/shouyin_api/user/info")).size(), 1);
        }
        // Compared without a retry on purpose: the record must already be there when the
        // destructor returns.
        QCOMPARE(results.count(), 1);
        QCOMPARE(results.json(0).value("rtmp").toString(), QString());
    }
};

LY_TEST_MAIN(TestQuanminLive)
#include "tst_QuanminLive.moc"
