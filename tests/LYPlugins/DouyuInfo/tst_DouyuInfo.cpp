/*
 * Checks the room figures that DouyuInfo reports by running it against a fake web host. The tests
 * write the room API's address into temporary settings, start a query, and read the JSON text that
 * the worker passes to its callback. A query that cannot be answered still delivers one record,
 * equal to kUnknown, so the request that reached the host is compared as well as the record. Two
 * tests take their rows from table functions; the third sends two queries through one worker.
 */
#include "DouyuInfo.h"
#include "LYCallbackRecords.h"
#include "LYFakeDouyuWeb.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QtTest>

using LYTest::LYFakeDouyuWeb;
using LYTest::LYHttpAnswer;

namespace {

using Delivered = LYTest::LYCallbackRecords;

// Text that is not a JSON object becomes an empty object, which then fails the comparison with the
// expected figures.
QJsonObject parsed(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The figures are strings in the record, the audience and the live flag included, so a record with
// a numeric "online" would not compare equal.
QJsonObject figures(const QString &attention, const QString &online, const QString &weight, const QString &isLive)
{
    return {{QStringLiteral("attention"), attention},
            {QStringLiteral("online"), online},
            {QStringLiteral("weight"), weight},
            {QStringLiteral("isLive"), isLive}};
}

QJsonObject apiRoom(const QJsonValue &online, const QString &roomStatus)
{
    QJsonObject data{{QStringLiteral("room_id"), QStringLiteral("88")},
                     {QStringLiteral("fans_num"), QStringLiteral("5678")},
                     {QStringLiteral("owner_weight"), QStringLiteral("1.2t")},
                     {QStringLiteral("owner_name"), QStringLiteral("主播")}};
    // An undefined value leaves the key out of the answer, which is not the same as sending 0: a 0
    // is reported as "0", a missing figure as "-1".
    if (!online.isUndefined())
        data.insert(QStringLiteral("online"), online);
    // The check is for null, not for empty: QString() omits the key, while an empty but non-null
    // string would be sent as an empty status.
    if (!roomStatus.isNull())
        data.insert(QStringLiteral("room_status"), roomStatus);
    return data;
}

// The failure record: nothing known, "online" -1, taken as live.
const QJsonObject kUnknown = figures(QString(), QStringLiteral("-1"), QString(), QStringLiteral("1"));

} // namespace

class tst_DouyuInfo : public QObject
{
    Q_OBJECT

private slots:
    void figuresOfARoom_data();
    void figuresOfARoom();
    void unanswerableQueries_data();
    void unanswerableQueries();
    void repeatedQueries();
};

void tst_DouyuInfo::figuresOfARoom_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QJsonObject>("expected");

    QTest::newRow("live room, full address")
        << apiRoom(1234, QStringLiteral("1")) << QStringLiteral("https://www.douyu.test/88")
        << figures(QStringLiteral("5678"), QStringLiteral("1234"), QStringLiteral("1.2t"), QStringLiteral("1"));
    QTest::newRow("offline room, bare id")
        << apiRoom(0, QStringLiteral("2")) << QStringLiteral("88")
        << figures(QStringLiteral("5678"), QStringLiteral("0"), QStringLiteral("1.2t"), QStringLiteral("0"));
    // Without a status the room counts as live, and so it does with status 3 in the next row. Of
    // the statuses tried here, 2 alone gives "isLive" 0.
    QTest::newRow("no audience figure, no status")
        << apiRoom(QJsonValue::Undefined, QString()) << QStringLiteral("88")
        << figures(QStringLiteral("5678"), QStringLiteral("-1"), QStringLiteral("1.2t"), QStringLiteral("1"));
    // An audience sent as text is not converted: "99" is reported as -1, like a missing figure.
    QTest::newRow("audience as text, other status")
        << apiRoom(QStringLiteral("99"), QStringLiteral("3")) << QStringLiteral("88")
        << figures(QStringLiteral("5678"), QStringLiteral("-1"), QStringLiteral("1.2t"), QStringLiteral("1"));
    // 12.5 is a number but not a whole one. It comes out as 0, neither cut to 12 nor reported as
    // the unknown -1.
    QTest::newRow("fractional audience")
        << apiRoom(12.5, QStringLiteral("1")) << QStringLiteral("88")
        << figures(QStringLiteral("5678"), QStringLiteral("0"), QStringLiteral("1.2t"), QStringLiteral("1"));
}

void tst_DouyuInfo::figuresOfARoom()
{
    QFETCH(QJsonObject, data);
    QFETCH(QString, room);
    QFETCH(QJsonObject, expected);

    LYFakeDouyuWeb fake;
    QVERIFY(fake.listen());
    fake.setRoom(QStringLiteral("88"), data);
    LYTest::LYTempAppData appData;
    appData.writeServices({{QStringLiteral("douyu.api"), fake.baseUrl()}});

    Delivered delivered;
    DouyuInfo info(delivered.callback());
    info.startQuery(room);
    // wait() returns true once the worker's thread has ended, so the records can be read below
    // without racing the callback.
    QVERIFY(info.wait(30000));

    QCOMPARE(delivered.count(), 1);
    QCOMPARE(parsed(delivered.records.first()), expected);
    // The callback runs on the worker's own thread, not on the one that called startQuery.
    QCOMPARE(delivered.threads.first(), static_cast<QThread *>(&info));

    const auto requests = fake.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    // Both ways to name the room, the full address and the bare id, must lead to this same path.
    QCOMPARE(requests.first().target, QByteArray("/api/RoomApi/room/88"));
    QVERIFY(!requests.first().hasHeader("Cookie"));
}

void tst_DouyuInfo::unanswerableQueries_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("setting"); // "fake", "none" (empty) or "refused" (closed port)
    QTest::addColumn<bool>("serverCloses");
    QTest::addColumn<QByteArray>("expectedTarget"); // empty: no request reaches the fake

    QTest::newRow("unknown room (error 101)")
        << QStringLiteral("404404") << QStringLiteral("fake") << false << QByteArray("/api/RoomApi/room/404404");
    // The id is what follows the last slash. Here that is empty, yet the request is still sent,
    // unlike the dot rows below, which send none.
    QTest::newRow("address ending in a slash asks for an empty id")
        << QStringLiteral("https://www.douyu.test/88/") << QStringLiteral("fake") << false
        << QByteArray("/api/RoomApi/room/");
    // The id must stay a single path segment: the space becomes %20, ? %3F, = %3D, # %23 and &
    // %26. Left bare, ? would begin a query and # a fragment.
    QTest::newRow("id with URL characters is encoded")
        << QStringLiteral("a b?c=1#d&e") << QStringLiteral("fake") << false
        << QByteArray("/api/RoomApi/room/a%20b%3Fc%3D1%23d%26e");
    QTest::newRow("connection closed without an answer")
        << QStringLiteral("88") << QStringLiteral("fake") << true << QByteArray("/api/RoomApi/room/88");
    QTest::newRow("nothing listening") << QStringLiteral("88") << QStringLiteral("refused") << false << QByteArray();
    QTest::newRow("API not configured") << QStringLiteral("88") << QStringLiteral("none") << false << QByteArray();
    // A dot segment would leave the room path (".." reaches the API's parent).
    QTest::newRow("dot-dot room") << QStringLiteral("https://www.douyu.test/..") << QStringLiteral("fake") << false
                                  << QByteArray();
    QTest::newRow("dot room") << QStringLiteral(".") << QStringLiteral("fake") << false << QByteArray();
}

void tst_DouyuInfo::unanswerableQueries()
{
    QFETCH(QString, room);
    QFETCH(QString, setting);
    QFETCH(bool, serverCloses);
    QFETCH(QByteArray, expectedTarget);

    LYFakeDouyuWeb fake;
    QVERIFY(fake.listen());
    // If this room's data got through, the record would hold 1234 and "isLive" 0. kUnknown has -1
    // and 1, so the two cannot be confused.
    fake.setRoom(QStringLiteral("88"), apiRoom(1234, QStringLiteral("2")));
    if (serverCloses)
        fake.server().setAnswer(QStringLiteral("/api/RoomApi/room/88"), LYHttpAnswer::close());

    QString address = fake.baseUrl();
    if (setting == QLatin1String("none")) {
        address.clear();
    } else if (setting == QLatin1String("refused")) {
        // A port that was just free: bound and released again.
        LYTest::LYFakeHttpServer gone;
        QVERIFY(gone.listen());
        // The address is taken while the port is still bound. gone is destroyed at the end of this
        // block, so nothing listens there by the time of the query.
        address = gone.urlText(QStringLiteral("/"));
    }
    LYTest::LYTempAppData appData;
    appData.writeServices({{QStringLiteral("douyu.api"), address}});

    Delivered delivered;
    DouyuInfo info(delivered.callback());
    info.startQuery(room);
    QVERIFY(info.wait(30000));

    QCOMPARE(delivered.count(), 1);
    QCOMPARE(parsed(delivered.records.first()), kUnknown);
    const auto requests = fake.requests();
    if (expectedTarget.isEmpty()) {
        // The fake is listening in these rows too, so a request sent to it by mistake would be
        // seen here.
        QCOMPARE(requests.size(), 0);
    } else {
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().target, expectedTarget);
    }
}

void tst_DouyuInfo::repeatedQueries()
{
    // The same worker answers one query after another, each with its own room.
    LYFakeDouyuWeb fake;
    QVERIFY(fake.listen());
    fake.setRoom(QStringLiteral("88"), apiRoom(10, QStringLiteral("1")));
    fake.setRoom(QStringLiteral("99"), apiRoom(20, QStringLiteral("2")));
    LYTest::LYTempAppData appData;
    appData.writeServices({{QStringLiteral("douyu.api"), fake.baseUrl()}});

    // Declared outside the block so that it outlives the worker, whose thread may still be
    // finishing when the block ends.
    Delivered delivered;
    {
        DouyuInfo info(delivered.callback());
        info.startQuery(QStringLiteral("88"));
        QVERIFY(info.wait(30000));
        info.startQuery(QStringLiteral("99"));
        // The second query is awaited by its record and not by wait(), so the thread may still be
        // running at this point.
        QTRY_COMPARE_WITH_TIMEOUT(delivered.count(), 2, 30000);
    } // deleted while possibly still finishing: the destructor joins it

    QCOMPARE(parsed(delivered.records.at(0)).value(QStringLiteral("online")).toString(), QStringLiteral("10"));
    QCOMPARE(parsed(delivered.records.at(1)).value(QStringLiteral("online")).toString(), QStringLiteral("20"));
    QCOMPARE(parsed(delivered.records.at(1)).value(QStringLiteral("isLive")).toString(), QStringLiteral("0"));
    // The pointers are only compared. The worker they point to is already destroyed, so they must
    // not be dereferenced.
    QCOMPARE(delivered.threads.at(0), delivered.threads.at(1));
    QVERIFY(delivered.threads.at(0) != QThread::currentThread());
}

LY_TEST_MAIN_CORE(tst_DouyuInfo)
#include "tst_DouyuInfo.moc"
