// The live-start worker against a loopback fake of the live API host.
#include "BilibiliLive.h"
#include "LYCallbackRecords.h"
#include "LYFakeBilibiliWeb.h"
#include "LYLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "SessionLogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QThread>
#include <QUrlQuery>

#include <memory>

using LYTest::LYFakeBilibiliWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

const QString kOpen = QStringLiteral("/liveact/live_status_mng");
const QString kStreamCode = QStringLiteral("/liveact/getrtmp");

// Good for one start: start() waits for the count to be exactly 1, so a second call on the same
// Rig would return the first record.
struct Rig
{
    LYTest::LYTempAppData appData;
    LYFakeBilibiliWeb web;
    LYTest::LYCallbackRecords results;

    bool setUp() { return web.start(appData); }

    // One live start through the worker; its record.
    QJsonObject start(const QString &cookie, const QString &roomName = QString(),
                      const QString &rtmpType = QStringLiteral("-1"))
    {
        BilibiliLive live(results.callback());
        // The defaults, an empty room name and "-1", come back unchanged under "extra" in the
        // record, as notLoggedIn checks.
        live.startLive(cookie, roomName, rtmpType);
        // The limit covers the whole start, including all twelve tries at opening the broadcast.
        // On a timeout the empty object makes the callers' checks fail.
        if (!QTest::qWaitFor([this] { return results.count() == 1; }, 30000))
            return QJsonObject();
        return results.json(0);
    }

    QList<LYHttpRequest> requests(const QString &path) { return LYFakeBilibiliWeb::requests(web.api(), path); }
};

// Reads one field of a posted form with its percent-encoding undone: "area_v2" in
// "status=1&roomid=1029&area_v2=33" gives "33". A field that is not there gives an empty string.
QString form(const LYHttpRequest &r, const char *name)
{
    return QUrlQuery(QString::fromUtf8(r.body)).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

} // namespace

class TestBilibiliLive : public QObject
{
    Q_OBJECT
    // The debug output of the whole run; the log writes to it from every thread.
    std::unique_ptr<LYTest::LYLogCapture> m_log;

private slots:
    // Qt Test runs this before the first test and cleanupTestCase after the last, so m_log is set
    // whenever a test uses it.
    void initTestCase()
    {
        // The session log writes to the debug output only while its file opens.
        QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).path());
        m_log.reset(new LYTest::LYLogCapture(LYTest::LYLogCapture::ForwardAllButDebug));
    }
    void cleanupTestCase() { m_log.reset(); }

    // The anchor's room and profile, the room's category, the broadcast
    // opened, the stream code: all on the live API host with the cookie.
    void startsTheShow()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        // Drops what was captured before, so the log checks at the end see only this start.
        m_log->clear();
        const QString cookie = LYFakeBilibiliWeb::loginCookieText();
        const QJsonObject record = rig.start(cookie, QStringLiteral("标题"), QStringLiteral("86"));
        QVERIFY(rig.results.thread(0) != QThread::currentThread());

        // The record is compared whole. The room's address is built from the live host's root and
        // the id 1029, while the cookie, title and rtmpType must come back just as they were
        // passed in.
        const QJsonObject expected{
            {"rtmp", LYFakeBilibiliWeb::kRtmpAddr},
            {"code", LYFakeBilibiliWeb::kStreamCode},
            {"roomUrl", rig.web.liveRoot() + QStringLiteral("1029")},
            {"iconUrl", LYFakeBilibiliWeb::kFace},
            {"uname", LYFakeBilibiliWeb::kAnchorName},
            {"cookie", cookie},
            {"extra", QJsonObject{{"roomName", "标题"}, {"rtmpType", "86"}}},
        };
        QCOMPARE(record, expected);

        const QList<LYHttpRequest> all = rig.web.api().requests();
        QStringList paths;
        for (const LYHttpRequest &r : all) {
            paths << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
            // Spaces are removed so that a header written with "; " between its pairs still
            // matches the cookie text.
            QCOMPARE(QString::fromUtf8(r.header("Cookie")).remove(QLatin1Char(' ')), cookie);
        }
        // Fixes the order as well as the number of requests, which also makes the at(1) to at(3)
        // below valid.
        QCOMPARE(paths, (QStringList{"GET /i/api/liveinfo", "GET /room/v1/Area/getMyChooseArea", "POST " + kOpen,
                                     "POST " + kStreamCode}));
        QCOMPARE(all.at(1).query, QStringLiteral("roomid=1029"));
        // 33 differs from the fallback "32", so it shows that the category came from the answer to
        // the request before.
        QCOMPARE(all.at(2).body, QByteArray("status=1&roomid=1029&area_v2=33"));
        QCOMPARE(all.at(3).body, QByteArray("roomid=1029"));
        // Counts cannot be negative, so a sum of 0 means that none of the three other hosts was
        // asked.
        QCOMPARE(rig.web.live().requestCount() + rig.web.account().requestCount() + rig.web.main().requestCount(), 0);

        // Neither the cookie, the stream code nor the push address is logged.
        const QString log = m_log->text();
        // Proves first that the start was logged and captured; with an empty capture the loop
        // below would pass without testing anything.
        QVERIFY(log.contains(QStringLiteral("&roomUrl:")));
        for (const char *secret : {LYFakeBilibiliWeb::kSessData, "c1d2e3f4a5b6", LYFakeBilibiliWeb::kStreamCode,
                                   LYFakeBilibiliWeb::kRtmpAddr, "live_2046_9c1e"})
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);
    }

    // The room's first chosen category, as number or text; "32" without one.
    void category_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("area");
        // With two categories the first counts: "145", not "21".
        QTest::newRow("text id") << QByteArray(R"({"code":0,"data":[{"id":"145"},{"id":"21"}]})") << "145";
        QTest::newRow("number id") << QByteArray(R"({"code":0,"data":[{"id":86}]})") << "86";
        QTest::newRow("no category") << QByteArray(R"({"code":0,"data":[]})") << "32";
        QTest::newRow("empty id") << QByteArray(R"({"code":0,"data":[{"id":""}]})") << "32";
        // The id inside the object is ignored, as only a list is read, so "7" does not reach the
        // form.
        QTest::newRow("data not a list") << QByteArray(R"({"code":0,"data":{"id":"7"}})") << "32";
        QTest::newRow("not JSON") << QByteArray("busy") << "32";
    }
    void category()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, area);
        Rig rig;
        QVERIFY(rig.setUp());
        rig.web.api().setAnswer("GET", QStringLiteral("/room/v1/Area/getMyChooseArea"),
                                LYHttpAnswer::make(200, answer, "application/json"));
        // The record is not needed here; the category shows only in the form that was posted.
        rig.start(LYFakeBilibiliWeb::loginCookieText());
        const QList<LYHttpRequest> opens = rig.requests(kOpen);
        QCOMPARE(opens.size(), 1);
        QCOMPARE(form(opens.at(0), "area_v2"), area);
    }

    // The broadcast is asked for again while refused, 12 times in all; the
    // stream code is asked for whatever came of it.
    void openAttempts_data()
    {
        // The attempts are the refusals plus the one that succeeds, capped at 12: 3 give 4, 11
        // give 12, and 1000 still give 12.
        QTest::addColumn<int>("refusals");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("rtmp");
        QTest::newRow("open at once") << 0 << 1 << QString::fromLatin1(LYFakeBilibiliWeb::kRtmpAddr);
        QTest::newRow("open at the fourth") << 3 << 4 << QString::fromLatin1(LYFakeBilibiliWeb::kRtmpAddr);
        QTest::newRow("open at the last") << 11 << 12 << QString::fromLatin1(LYFakeBilibiliWeb::kRtmpAddr);
        // Even with every try refused, the push address is expected in the record, because the
        // stream code request does not depend on the opening.
        QTest::newRow("never open") << 1000 << 12 << QString::fromLatin1(LYFakeBilibiliWeb::kRtmpAddr);
    }
    void openAttempts()
    {
        QFETCH(int, refusals);
        QFETCH(int, attempts);
        QFETCH(QString, rtmp);
        Rig rig;
        QVERIFY(rig.setUp());
        rig.web.setOpenRefusals(refusals);
        const QJsonObject record = rig.start(LYFakeBilibiliWeb::loginCookieText());
        QCOMPARE(rig.requests(kOpen).size(), attempts);
        // One request however many tries came before it, so the stream code is not fetched again
        // with each retry.
        QCOMPARE(rig.requests(kStreamCode).size(), 1);
        QCOMPARE(record.value("rtmp").toString(), rtmp);
    }

    // A cookie the platform does not take: every step still runs, with an
    // empty room, and the record comes back empty but for the cookie.
    void notLoggedIn()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        const QString cookie = QStringLiteral("DedeUserID=1;SESSDATA=stale;");
        const QJsonObject record = rig.start(cookie);
        const QList<LYHttpRequest> opens = rig.requests(kOpen);
        // Being refused for the cookie is retried like any other refusal, up to the full twelve.
        QCOMPARE(opens.size(), 12);
        // The room id stays as an empty field instead of being left out, and the category falls
        // back to "32".
        QCOMPARE(opens.at(0).body, QByteArray("status=1&roomid=&area_v2=32"));
        // value(0) gives an empty request if none was made, so the comparison fails where at(0)
        // would abort.
        QCOMPARE(rig.requests(kStreamCode).value(0).body, QByteArray("roomid="));
        const QJsonObject expected{{"rtmp", ""},   {"code", ""},      {"roomUrl", ""},
                                   {"iconUrl", ""}, {"uname", ""},     {"cookie", cookie},
                                   {"extra", QJsonObject{{"roomName", ""}, {"rtmpType", "-1"}}}};
        QCOMPARE(record, expected);
    }

    // A room id from the answer goes into the forms encoded.
    void roomIdIsEncoded()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        // This id holds "&", "=" and a space, the characters that would break a form if it were
        // pasted in unencoded.
        rig.web.api().setAnswer(
            "GET", QStringLiteral("/i/api/liveinfo"),
            LYHttpAnswer::make(200, R"({"code":0,"data":{"roomid":"1&status=0 x","userInfo":{}}})", "application/json"));
        const QJsonObject record = rig.start(LYFakeBilibiliWeb::loginCookieText());
        const QList<LYHttpRequest> opens = rig.requests(kOpen);
        QVERIFY(!opens.isEmpty());
        // Unencoded, the body would read "status=1&roomid=1&status=0 x&area_v2=..." and split into
        // four fields with a second status. Three fields show that the id stayed in one piece.
        QCOMPARE(QUrlQuery(QString::fromUtf8(opens.at(0).body)).queryItems().size(), 3);
        QCOMPARE(form(opens.at(0), "roomid"), QStringLiteral("1&status=0 x"));
        QCOMPARE(form(opens.at(0), "status"), QStringLiteral("1"));
        // The same id also goes into the query of the category request, which has to encode it
        // too.
        QCOMPARE(rig.requests(QStringLiteral("/room/v1/Area/getMyChooseArea")).value(0).queryItems().queryItemValue(
                     QStringLiteral("roomid"), QUrl::FullyDecoded),
                 QStringLiteral("1&status=0 x"));
        // The empty object of a timed-out start has no "rtmp" key, so this shows that the worker
        // finished.
        QVERIFY(record.contains("rtmp"));
    }
};

LY_TEST_MAIN_CORE(TestBilibiliLive)
#include "tst_BilibiliLive.moc"
