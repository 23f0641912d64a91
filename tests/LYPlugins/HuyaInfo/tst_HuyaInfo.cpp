// Room figures from a room page on a loopback fake, through the worker.
#include "HuyaInfo.h"
#include "HuyaRoomFigures.h"
#include "LYFakeHttpServer.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace {

// Checks how a room page's markup becomes a JSON record of figures, first by handing page text
// straight to the extractor, then by letting the worker fetch pages from a local server. Both
// paths end in a record string, which is parsed here so the tests can compare single members. The
// worker hands its records to a callback, so the list they land in is guarded by a mutex and
// polled until the expected number has come.
QJsonObject parse(const QString &record)
{
    return QJsonDocument::fromJson(record.toUtf8()).object();
}

} // namespace

class TestHuyaInfo : public QObject
{
    Q_OBJECT
private slots:
    void figures_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("attention");
        QTest::addColumn<QString>("online");
        QTest::addColumn<QString>("isLive");
        // Only the online count loses its commas: "1,234,567" becomes "1234567", while attention
        // stays "12,345" as the page wrote it.
        QTest::newRow("live, commas removed")
            << "<div id=\"activityCount\">12,345</div><em id=\"live-count\">1,234,567</em>" << "12,345" << "1234567" << "1";
        QTest::newRow("previous start time: not live")
            << "<div id=\"activityCount\">7</div> <em id=\"live-count\">0</em>"
               "<span class=\"host-prevStartTime\"><i></i><span>yesterday</span></span>"
            << "7" << "0" << "0";
        // A page without the previous-start marker counts as live, even an empty one, so isLive is
        // "1" here although both counts are missing.
        QTest::newRow("nothing found") << "<html></html>" << "" << "" << "1";
        // The tab after "<em" is enough to miss the count: the match wants a plain blank there.
        QTest::newRow("count without the blank before it") << "<em\tid=\"live-count\">5</em>" << "" << "" << "1";
    }
    void figures()
    {
        QFETCH(QString, page);
        const QJsonObject r = parse(HuyaRoomFigures::fromPage(page));
        QTEST(r.value("attention").toString(), "attention");
        QTEST(r.value("online").toString(), "online");
        QTEST(r.value("isLive").toString(), "isLive");
        QCOMPARE(r.value("weight").toString(), QString());
    }

    void workerFetchesTheRoomPageWithoutCookie()
    {
        LYTest::LYTempAppData appData;
        LYTest::LYFakeHttpServer web;
        QVERIFY(web.listen());
        appData.writeServices({{QStringLiteral("huya.web"), web.urlText(QString())}});
        web.setAnswer(QStringLiteral("/room7"),
                      LYTest::LYHttpAnswer::make(200, "<div id=\"activityCount\">3</div> <em id=\"live-count\">4,0</em>", "text/html"));
        // Declared before the worker, because its callback holds references to both and they must
        // outlive it.
        QMutex mutex;
        QStringList records;
        HuyaInfo info([&](QString r) {
            QMutexLocker lock(&mutex);
            records << r;
        });
        info.startQuery(web.urlText(QStringLiteral("/room7")));
        QVERIFY(LYTest::waitFor([&] { QMutexLocker lock(&mutex); return records.size() == 1; }));
        QCOMPARE(parse(records.first()).value("online").toString(), QStringLiteral("40"));
        QCOMPARE(web.requestCount(), 1);
        QVERIFY(!web.lastRequest().hasHeader("Cookie"));

        // A room that is no web address is not fetched: empty figures.
        info.startQuery(QStringLiteral("file:///etc/passwd"));
        QVERIFY(LYTest::waitFor([&] { QMutexLocker lock(&mutex); return records.size() == 2; }));
        QCOMPARE(parse(records.last()).value("attention").toString(), QString());
        // The count still stands at 1, so the record came without a request, yet the caller did
        // get its answer.
        QCOMPARE(web.requestCount(), 1);

        // One without a scheme is fetched with the web host's.
        info.startQuery(web.urlText(QStringLiteral("/room7")).mid(int(qstrlen("http://"))));
        QVERIFY(LYTest::waitFor([&] { QMutexLocker lock(&mutex); return records.size() == 3; }));
        QCOMPARE(parse(records.last()).value("attention").toString(), QStringLiteral("3"));
        QCOMPARE(web.requestCount(), 2);
    }
};

LY_TEST_MAIN_CORE(TestHuyaInfo)
#include "tst_HuyaInfo.moc"
