/*
 * Queries rooms through ZhanqiInfo against a scripted web server and checks the JSON record its
 * callback receives for a room. Each test first writes the "zhanqi.web" service entry, scripts the
 * answers it needs, then calls getRoomInfo and polls the results, because the worker is a thread
 * of its own and delivers from there. A query takes two steps: the room page yields a room id, and
 * that id names the description holding the figures. The server's request log shows which of the
 * two steps were really taken. Failed queries are expected to deliver a record too, with empty
 * figures.
 */
#include "LYCallbackRecords.h"
#include "LYFakeZhanqiWeb.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestCa.h"
#include "LYTestMain.h"
#include "ZhanqiInfo.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QThread>

#include <memory>

using LYTest::LYFakeZhanqiWeb;
using LYTest::LYHttpAnswer;

namespace {

using Results = LYTest::LYCallbackRecords;

// Reads a value as text, so a figure compares alike whether the site sent it as a string or as a
// number.
QString figure(const QString &record, const char *key)
{
    return LYResolveJson::instance()->getString(record, QString::fromLatin1(key));
}

LYHttpAnswer jsonAnswer(const QByteArray &body)
{
    return LYHttpAnswer::make(200, body, "application/json");
}

} // namespace

class tst_ZhanqiInfo : public QObject
{
    Q_OBJECT

private slots:
    void figures_data();
    void figures();
    void httpsRoomKeepsItsScheme();
    void roomIdIsOnePathSegment();
    void newRoomWhileQueryRuns();
    void deletedWorkerDeliversNothing();
    void noWebHostNoRequest();
};

void tst_ZhanqiInfo::figures_data()
{
    QTest::addColumn<LYHttpAnswer>("page");
    QTest::addColumn<LYHttpAnswer>("description");
    QTest::addColumn<QString>("attention");
    QTest::addColumn<QString>("online");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<int>("descriptionRequests");

    // The page names room 9527, the id under which figures() registers the description. Rows
    // sharing it differ only in what the description answers.
    const LYHttpAnswer page = LYHttpAnswer::make(200, LYFakeZhanqiWeb::roomPage("9527"), "text/html");

    // One figure comes as JSON text and two as numbers; the record must give plain text for all
    // three, such as 368 becoming "368".
    QTest::newRow("live room, text and numbers")
        << page << jsonAnswer(LYFakeZhanqiWeb::descriptionBody(QStringLiteral("1024"), 368, 77))
        << "1024" << "368" << "77" << 1;
    // The live state is not read: an offline room is reported as live too.
    QTest::newRow("offline room")
        << page << jsonAnswer(LYFakeZhanqiWeb::descriptionBody(12, QStringLiteral("0"), 0, false))
        << "12" << "0" << "0" << 1;
    // A missing weight leaves only that figure empty; the other two must still be delivered.
    QTest::newRow("no anchorAttr")
        << page << jsonAnswer(LYFakeZhanqiWeb::descriptionBody(5, 6, QJsonValue(QJsonValue::Undefined)))
        << "5" << "6" << "" << 1;
    // From here on the description is requested but yields nothing usable: the request count stays
    // 1 and all figures are empty.
    QTest::newRow("description without data")
        << page << jsonAnswer(R"({"code":404,"message":"room not found"})") << "" << "" << "" << 1;
    QTest::newRow("description transfer fails")
        << page << LYHttpAnswer::close() << "" << "" << "" << 1;
    QTest::newRow("description is not JSON")
        << page << LYHttpAnswer::make(500, "<html>oops</html>") << "" << "" << "" << 1;
    // The second "data" holds usable figures, 5 and 6, yet the row expects none: a body with a
    // repeated key must not be read by picking one of the two.
    QTest::newRow("description names a key twice")
        << page << jsonAnswer(R"({"data":[1],"data":{"id":"9527","follows":"5","online":6}})") << "" << "" << "" << 1;
    // The description's address needs the id from the room page. Without that page there are 0
    // description requests, although a good answer stands ready.
    QTest::newRow("room page transfer fails")
        << LYHttpAnswer::close() << jsonAnswer(LYFakeZhanqiWeb::descriptionBody(1, 2, 3)) << "" << "" << "" << 0;
    QTest::newRow("room page names no room")
        << LYHttpAnswer::make(200, "<html>no such room</html>", "text/html")
        << jsonAnswer(LYFakeZhanqiWeb::descriptionBody(1, 2, 3)) << "" << "" << "" << 0;
}

void tst_ZhanqiInfo::figures()
{
    QFETCH(LYHttpAnswer, page);
    QFETCH(LYHttpAnswer, description);
    QFETCH(QString, attention);
    QFETCH(QString, online);
    QFETCH(QString, weight);
    QFETCH(int, descriptionRequests);

    LYTest::LYTempAppData appData;
    LYFakeZhanqiWeb web;
    QVERIFY(web.listen());
    appData.writeServices({{QStringLiteral("zhanqi.web"), web.origin()}});
    web.setRoomPage(QStringLiteral("/9527"), page);
    web.setDescription(QStringLiteral("9527"), description);

    // Declared before the worker and so destroyed after it: the callback fills this object from
    // the worker's thread.
    Results results;
    ZhanqiInfo worker(results.callback());
    worker.getRoomInfo(web.origin() + QStringLiteral("/9527"));
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);
    // Waiting for the thread to end and counting again catches a second record that would arrive
    // after the first.
    QVERIFY(worker.wait(20000));
    QCOMPARE(results.count(), 1);

    const QString record = results.record(0);
    QCOMPARE(figure(record, "attention"), attention);
    QCOMPARE(figure(record, "online"), online);
    QCOMPARE(figure(record, "weight"), weight);
    // Holds for every row, the failed transfers included.
    QCOMPARE(figure(record, "isLive"), QStringLiteral("1"));
    // The callback runs in the worker's own thread, so whoever receives a record must be ready for
    // a call from there.
    QCOMPARE(results.thread(0), static_cast<QThread *>(&worker));

    // The room page and the description, both plain GETs without a cookie.
    const QList<LYTest::LYHttpRequest> pages = web.requests(QStringLiteral("/9527"));
    QCOMPARE(pages.size(), 1);
    const QList<LYTest::LYHttpRequest> descriptions = web.requests(LYFakeZhanqiWeb::descriptionPath("9527"));
    QCOMPARE(descriptions.size(), descriptionRequests);
    // With one page request and the expected description requests counted above, this total rules
    // out any further request, such as a retry.
    QCOMPARE(web.server().requestCount(), 1 + descriptionRequests);
    for (const LYTest::LYHttpRequest &r : web.server().requests()) {
        QCOMPARE(r.method, QByteArray("GET"));
        QVERIFY(r.query.isEmpty());
        QVERIFY(!r.hasHeader("Cookie"));
        QVERIFY(r.body.isEmpty());
    }
}

void tst_ZhanqiInfo::httpsRoomKeepsItsScheme()
{
    LYTest::LYTestCa ca;
    QVERIFY2(ca.isValid(), qPrintable(ca.errorString()));
    LYTest::LYTempAppData appData;
    LYFakeZhanqiWeb web;
    QVERIFY(web.listenTls(ca.serverCertificate(), ca.serverKey()));
    appData.writeServices({{QStringLiteral("zhanqi.web"), web.origin()}});
    {
        // QSettings writes pending changes at the latest in its destructor; the block closes it
        // before the worker starts its query.
        QSettings s(appData.file(QStringLiteral("Deveruv/services.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("TLS/caFile"), ca.caCertPath());
    }
    // Guards the test itself: with a plain http origin the figures below would prove nothing about
    // TLS.
    QVERIFY(web.origin().startsWith(QLatin1String("https://")));

    Results results;
    ZhanqiInfo worker(results.callback());
    worker.getRoomInfo(web.origin() + QStringLiteral("/9527"));
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);

    // A TLS-only server answers nothing sent in the clear: figures prove both
    // requests went over https.
    const QString record = results.record(0);
    QCOMPARE(figure(record, "attention"), QStringLiteral("1024"));
    QCOMPARE(figure(record, "online"), QStringLiteral("368"));
    QCOMPARE(figure(record, "weight"), QStringLiteral("77"));
    QCOMPARE(web.server().requestCount(), 2);
}

void tst_ZhanqiInfo::roomIdIsOnePathSegment()
{
    LYTest::LYTempAppData appData;
    LYFakeZhanqiWeb web;
    QVERIFY(web.listen());
    appData.writeServices({{QStringLiteral("zhanqi.web"), web.origin()}});
    // The id holds "/", ".." and "?". Pasted unencoded into the path, it would climb out of the
    // directory and start a query string.
    web.setRoomPage(QStringLiteral("/9527"),
                    LYHttpAnswer::make(200, LYFakeZhanqiWeb::roomPage("1/../../x?y=1"), "text/html"));

    Results results;
    ZhanqiInfo worker(results.callback());
    worker.getRoomInfo(web.origin() + QStringLiteral("/9527"));
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);
    QVERIFY(worker.wait(20000));

    QCOMPARE(web.server().requestCount(), 2);
    const LYTest::LYHttpRequest r = web.server().requests().at(1);
    // Each "/" becomes %2F, "?" becomes %3F and "=" becomes %3D, while the dots stay. The whole id
    // is thus one segment before ".json".
    QCOMPARE(r.target, QByteArray("/api/static/live.roomid/1%2F..%2F..%2Fx%3Fy%3D1.json"));
    QVERIFY(r.query.isEmpty());
}

void tst_ZhanqiInfo::newRoomWhileQueryRuns()
{
    LYTest::LYTempAppData appData;
    LYFakeZhanqiWeb web;
    QVERIFY(web.listen());
    appData.writeServices({{QStringLiteral("zhanqi.web"), web.origin()}});
    web.setRoomPage(QStringLiteral("/1"), LYHttpAnswer::stall());

    Results results;
    ZhanqiInfo worker(results.callback());
    worker.getRoomInfo(web.origin() + QStringLiteral("/1"));
    // Once the stalled request has reached the server, the next getRoomInfo is sure to come while
    // the first query is running.
    QTRY_COMPARE_WITH_TIMEOUT(web.server().requestCount(), 1, 20000);
    worker.getRoomInfo(web.origin() + QStringLiteral("/9527"));
    web.server().closeConnections(); // the first query fails and reports

    // Each room is queried in turn and answered for itself.
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 20000);
    // Record 0 belongs to the broken room /1 and is empty; record 1 belongs to /9527. Swapped or
    // merged queries would show here.
    QCOMPARE(figure(results.record(0), "attention"), QString());
    QCOMPARE(figure(results.record(1), "attention"), QStringLiteral("1024"));
}

void tst_ZhanqiInfo::deletedWorkerDeliversNothing()
{
    LYTest::LYTempAppData appData;
    LYFakeZhanqiWeb web;
    QVERIFY(web.listen());
    // The short total time-out ends the stalled request after about half a second, which bounds
    // how long the deletion below has to wait.
    appData.writeServices({{QStringLiteral("zhanqi.web"), web.origin()}},
                          {{QStringLiteral("http.totalTimeoutMs"), 500}});
    web.setRoomPage(QStringLiteral("/9527"), LYHttpAnswer::stall());

    Results results;
    auto worker = std::make_unique<ZhanqiInfo>(results.callback());
    QThread *thread = worker.get();
    worker->getRoomInfo(web.origin() + QStringLiteral("/9527"));
    QTRY_COMPARE_WITH_TIMEOUT(web.server().requestCount(), 1, 20000);
    // The query must still be running here, or the deletion would not be tested in the middle of
    // one.
    QVERIFY(thread->isRunning());
    worker.reset(); // joins the query (ended by the time-out) before going
    // A failed query normally reports an empty record; during deletion even that is held back. The
    // thread has been joined, so nothing can arrive later.
    QCOMPARE(results.count(), 0);
}

void tst_ZhanqiInfo::noWebHostNoRequest()
{
    LYTest::LYTempAppData appData;
    LYFakeZhanqiWeb web;
    QVERIFY(web.listen());
    // Only the service entry is empty; the room address still points to a listening server. The
    // worker must not fall back on that address.
    appData.writeServices({{QStringLiteral("zhanqi.web"), QString()}});

    Results results;
    ZhanqiInfo worker(results.callback());
    worker.getRoomInfo(web.origin() + QStringLiteral("/9527"));
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);
    QCOMPARE(figure(results.record(0), "attention"), QString());
    QCOMPARE(figure(results.record(0), "isLive"), QStringLiteral("1"));
    QCOMPARE(web.server().requestCount(), 0);
}

// The .moc include is needed because the Q_OBJECT class is declared in a .cpp file.
LY_TEST_MAIN_CORE(tst_ZhanqiInfo)
#include "tst_ZhanqiInfo.moc"
