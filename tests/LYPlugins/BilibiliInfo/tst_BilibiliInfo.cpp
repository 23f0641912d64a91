// The room-figures worker against loopback fakes of the live API host and
// the live site host.
#include "BilibiliInfo.h"
#include "LYCallbackRecords.h"
#include "LYFakeBilibiliWeb.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QThread>

using LYTest::LYFakeBilibiliWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// One fake web and one record list per query. The members are destroyed in reverse order, so the
// list goes first and the app data last.
struct Rig
{
    LYTest::LYTempAppData appData;
    LYFakeBilibiliWeb web;
    LYTest::LYCallbackRecords results;

    bool setUp() { return web.start(appData); }

    // One query through the worker; its record.
    QJsonObject query(const QString &room)
    {
        // The worker lives only for this call, while its record stays in results, which outlives
        // it.
        BilibiliInfo info(results.callback());
        info.startQuery(room);
        // Holds for one query per Rig: on a second one the count is already 1, so the first record
        // would come back at once. A timeout gives an empty object, which fails the callers'
        // comparisons.
        if (!QTest::qWaitFor([this] { return results.count() == 1; }, 30000))
            return QJsonObject();
        return results.json(0);
    }
};

// All four values are JSON strings, so a record with the number 1024 instead of the text "1024"
// does not compare equal. Whole objects are compared, so an extra key fails too.
QJsonObject figures(const char *attention, const char *online, const char *weight, const char *isLive)
{
    return {{"attention", attention}, {"online", online}, {"weight", weight}, {"isLive", isLive}};
}

} // namespace

class TestBilibiliInfo : public QObject
{
    Q_OBJECT
private slots:
    // The room's id first, then the figures, the weight and the live state,
    // each from its host, none with a cookie; the record on the worker's thread.
    void figuresOfARoom()
    {
        Rig rig;
        QVERIFY(rig.setUp());
        // The room is given as a full address here; other tests pass the bare number. Either way
        // the number in it is first exchanged for the room's id, 5440 becoming 1029 in the
        // requests below.
        QCOMPARE(rig.query(rig.web.liveRoot() + QLatin1String(LYFakeBilibiliWeb::kRoomNumber)),
                 figures("1024", "368", "77", "1"));
        QVERIFY(rig.results.thread(0) != QThread::currentThread());

        const QList<LYHttpRequest> api = rig.web.api().requests();
        const QList<LYHttpRequest> live = rig.web.live().requests();
        // The sizes are checked before at() is used, since an index out of range would abort the
        // run instead of failing the test. Order is checked within each host only, not between the
        // two.
        QCOMPARE(api.size(), 2);
        QCOMPARE(live.size(), 2);
        QCOMPARE(api.at(0).path, QStringLiteral("/AppRoom/index"));
        QCOMPARE(api.at(0).query, QStringLiteral("device=phone&platform=ios&scale=3&build=10000&room_id=5440"));
        QCOMPARE(live.at(0).path, QStringLiteral("/AppRoom/index"));
        QCOMPARE(live.at(0).query, QStringLiteral("platform=android&room_id=1029"));
        QCOMPARE(live.at(1).path, QStringLiteral("/live/getInfo"));
        QCOMPARE(live.at(1).query, QStringLiteral("roomid=1029"));
        QCOMPARE(api.at(1).path, QStringLiteral("/room/v1/Room/getRoomInfoMain"));
        QCOMPARE(api.at(1).query, QStringLiteral("roomid=1029"));
        for (const LYHttpRequest &r : api + live) {
            QCOMPARE(r.method, QByteArray("GET"));
            QVERIFY(!r.hasHeader("Cookie"));
        }
    }

    // Only "PREPARING", as a text, says the room is not live.
    void liveState_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("isLive");
        QTest::newRow("LIVE") << QByteArray(R"({"code":0,"data":{"LIVE_STATUS":"LIVE"}})") << "1";
        QTest::newRow("PREPARING") << QByteArray(R"({"code":0,"data":{"LIVE_STATUS":"PREPARING"}})") << "0";
        QTest::newRow("ROUND") << QByteArray(R"({"code":0,"data":{"LIVE_STATUS":"ROUND"}})") << "1";
        QTest::newRow("lower case") << QByteArray(R"({"code":0,"data":{"LIVE_STATUS":"preparing"}})") << "1";
        // A missing state, or an answer that is no JSON at all, counts as live just as an unknown
        // word does.
        QTest::newRow("missing") << QByteArray(R"({"code":0,"data":{}})") << "1";
        QTest::newRow("not JSON") << QByteArray("busy") << "1";
        // The second "data" alone would give "0". Expecting "1" pins down that a later duplicate
        // does not win over the first.
        QTest::newRow("a key named twice") << QByteArray(R"({"data":[1],"data":{"LIVE_STATUS":"PREPARING"}})") << "1";
    }
    void liveState()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, isLive);
        Rig rig;
        QVERIFY(rig.setUp());
        // Only the live-state answer is replaced; the id lookup before it keeps the fake's own
        // answer, so the worker gets as far as this request.
        rig.web.api().setAnswer("GET", QStringLiteral("/room/v1/Room/getRoomInfoMain"),
                                LYHttpAnswer::make(200, answer, "application/json"));
        QCOMPARE(rig.query(QString::fromLatin1(LYFakeBilibiliWeb::kRoomNumber)).value("isLive").toString(), isLive);
    }

    // What cannot be read is empty; a room without an id asks nothing more.
    void unreadable_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("figuresFail");
        QTest::addColumn<int>("requests");
        // The one request is the id lookup; without an id the other three are not sent.
        QTest::newRow("unknown room") << "https://live.example/999" << false << 1;
        // The id lookup succeeds and the three requests after it are still sent, 1 + 3 = 4, so one
        // failure does not stop the next.
        QTest::newRow("figures fail") << "5440" << true << 4;
    }
    void unreadable()
    {
        QFETCH(QString, room);
        QFETCH(bool, figuresFail);
        QFETCH(int, requests);
        Rig rig;
        QVERIFY(rig.setUp());
        // Three different failures at once: an error status with a body, a connection closed
        // without an answer, and a missing page. Neither "oops" nor "x" may turn up as a figure.
        if (figuresFail) {
            rig.web.live().setAnswer(QStringLiteral("/AppRoom/index"), LYHttpAnswer::make(500, "oops"));
            rig.web.live().setAnswer(QStringLiteral("/live/getInfo"), LYHttpAnswer::close());
            rig.web.api().setAnswer(QStringLiteral("/room/v1/Room/getRoomInfoMain"), LYHttpAnswer::make(404, "x"));
        }
        // Both rows expect the same record: empty figures, but "1" for the live state, because
        // only a readable "PREPARING" gives "0".
        QCOMPARE(rig.query(room), figures("", "", "", "1"));
        QCOMPARE(rig.web.api().requestCount() + rig.web.live().requestCount(), requests);
    }
};

LY_TEST_MAIN_CORE(TestBilibiliInfo)
#include "tst_BilibiliInfo.moc"
