// The room-figures worker against the fake API host.
#include "ChushouInfo.h"
#include "LYCallbackRecords.h"
#include "LYChushouWebRig.h"
#include "LYFakeChushouWeb.h"
#include "LYLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QJsonObject>

#include <memory>

using LYTest::LYFakeChushouWeb;
using LYTest::LYHttpAnswer;

namespace {

// Builds the record a test expects. All four values are texts, the numbers too, and weight is
// empty in each row, so a reply count of 2048 has to come out as "2048".
QJsonObject figures(const char *attention, const char *online, const char *isLive)
{
    return {{"attention", attention}, {"online", online}, {"weight", ""}, {"isLive", isLive}};
}

} // namespace

// The figures are tested twice: as a plain function from reply to record, and through the worker
// with its request. Qt Test runs init and cleanup around every data row, so each row gets a
// freshly started rig.
class TestChushouInfo : public QObject
{
    Q_OBJECT

    LYTest::LYChushouWebRig rig;

private slots:
    void init() { QVERIFY(rig.start()); }
    void cleanup() { rig.stop(); }

    // The figures of a reply: counts as numbers or texts, "-1" when missing,
    // live only while the last-live text says so exactly.
    void figuresOfReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QJsonObject>("record");
        const QString live = QStringLiteral("正在直播");
        QTest::newRow("live") << LYFakeChushouWeb::figuresBody(2048, 365, live) << figures("2048", "365", "1");
        QTest::newRow("counts as texts") << LYFakeChushouWeb::figuresBody(QStringLiteral("12"), QStringLiteral("3"), live)
                                         << figures("12", "3", "1");
        // An online count of 0 stays "0"; only a count that can't be read becomes "-1".
        QTest::newRow("not live") << LYFakeChushouWeb::figuresBody(5, 0, QStringLiteral("3小时前直播"))
                                  << figures("5", "0", "0");
        // The text starts with the live text and has one character more, so a test for a prefix or
        // a part would wrongly give "1" here.
        QTest::newRow("live text with more") << LYFakeChushouWeb::figuresBody(5, 0, QStringLiteral("正在直播中"))
                                             << figures("5", "0", "0");
        QTest::newRow("nothing but the room")
            << LYFakeChushouWeb::figuresBody(QJsonValue::Undefined, QJsonValue::Undefined, QJsonValue::Undefined)
            << figures("-1", "-1", "0");
        // A bad count spoils only itself: both counts fall to "-1" while the live text beside them
        // still gives "1".
        QTest::newRow("count not a number")
            << LYFakeChushouWeb::figuresBody(QStringLiteral("many"), QJsonValue::Null, live) << figures("-1", "-1", "1");
        // Two values under one key give neither 1 nor 2 but the mark for a missing count.
        QTest::newRow("a key repeated")
            << QByteArray("{\"data\":{\"room\":{\"subscriberCount\":1,\"subscriberCount\":2}}}")
            << figures("-1", "-1", "0");
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << figures("-1", "-1", "0");
        QTest::newRow("empty") << QByteArray() << figures("-1", "-1", "0");
    }
    void figuresOfReplies()
    {
        QFETCH(QByteArray, reply);
        // Both sides are compared as parsed objects, so the order of keys and the spacing of the
        // text don't matter.
        QTEST(QJsonDocument::fromJson(ChushouInfo::figures(reply).toUtf8()).object(), "record");
    }

    // One query: the room id from the room page address, no cookie, and the
    // record on the worker's thread.
    void queryAsksTheApiHost()
    {
        // Declared before the worker and so destroyed after it: the callback has a live target for
        // as long as the worker exists.
        LYTest::LYCallbackRecords records;
        ChushouInfo info(records.callback());
        info.startQuery(rig.web->roomAddress());
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 30000);
        QCOMPARE(records.json(0), figures("2048", "365", "1"));
        QVERIFY(records.thread(0) != QThread::currentThread());
        const LYTest::LYHttpRequest request = rig.web->api().lastRequest();
        QCOMPARE(request.path, QStringLiteral("/api/room/get.htm"));
        // The worker was given a whole page address; only the id cut from it goes into the query.
        QCOMPARE(request.query, QStringLiteral("roomId=12345"));
        QVERIFY(!request.hasHeader("Cookie"));
    }

    // A query always ends in a record: failed figures when the request fails
    // or there is no API host.
    void failedQuery_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("not found") << 0;
        QTest::newRow("connection closed") << 1;
        QTest::newRow("no API host") << 2;
    }
    void failedQuery()
    {
        QFETCH(int, mode);
        // The modes exclude each other, and each is put in place before the worker is built and
        // asked.
        if (mode == 0)
            rig.web->api().setAnswer(QStringLiteral("/api/room/get.htm"), LYHttpAnswer::make(404, "gone"));
        if (mode == 1)
            rig.web->api().setAnswer(QStringLiteral("/api/room/get.htm"), LYHttpAnswer::close());
        if (mode == 2)
            rig.appData->writeServices({{QStringLiteral("chushou.api"), QString()}});
        LYTest::LYCallbackRecords records;
        ChushouInfo info(records.callback());
        info.startQuery(rig.web->roomAddress());
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 30000);
        QCOMPARE(records.json(0), figures("-1", "-1", "0"));
    }

    // No room address: said in the log; the figures asked for no room.
    void emptyRoom()
    {
        // The capture has to exist before the query starts, or the message would be missed.
        LYTest::LYLogCapture log;
        LYTest::LYCallbackRecords records;
        ChushouInfo info(records.callback());
        info.startQuery(QString());
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 30000);
        QVERIFY(log.text().contains(QLatin1String("url is null!")));
        // The request still goes out, with an empty id, and a record still comes.
        QCOMPARE(rig.web->api().lastRequest().query, QStringLiteral("roomId="));
    }
};

// The class is declared in a .cpp file, so the moc include below has to stay, or its meta-object
// would be missing at link time.
LY_TEST_MAIN_CORE(TestChushouInfo)
#include "tst_ChushouInfo.moc"
