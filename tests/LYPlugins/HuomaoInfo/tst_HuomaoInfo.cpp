// Room figures through the worker against the fake channel API.
#include "HuomaoInfo.h"
#include "LYCallbackRecords.h"
#include "LYFakeHuomaoWeb.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QJsonObject>

using LYTest::LYFakeHuomaoWeb;

// Each row writes the API host into a temporary services file, starts one query and waits for its
// callback record. The record's four figures are compared first, then the requests the fake API
// received, in order. The fake server and the service entry must be in place before the query
// starts.
class TestHuomaoInfo : public QObject
{
    Q_OBJECT
private slots:
    // The room's number gives the channel id, the id the figures. A room
    // the API does not know, or no API host, still gives one record, "-1"
    // throughout, and asks nothing more.
    void query_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("withApi");
        QTest::addColumn<QStringList>("figures"); // attention, online, weight, isLive
        QTest::addColumn<QStringList>("asked");   // room number, then cid when asked
        const QStringList unknown{"-1", "-1", "-1", "-1"};
        // Two requests are expected: the first with the room number, the second with the channel
        // id the first one's answer gave.
        QTest::newRow("room address") << QStringLiteral("https://www.huomao.com/") + LYFakeHuomaoWeb::kRoomNumber << true
                                      << QStringList{QString::number(LYFakeHuomaoWeb::kFollowers),
                                                     QString::number(LYFakeHuomaoWeb::kViews),
                                                     QString::number(LYFakeHuomaoWeb::kExperience), "1"}
                                      << QStringList{LYFakeHuomaoWeb::kRoomNumber, LYFakeHuomaoWeb::kCid};
        QTest::newRow("unknown room") << "https://www.huomao.com/5" << true << unknown << QStringList{"5"};
        // An address without digits is still asked about, with an empty number: one request,
        // unlike the next row, which expects none at all.
        QTest::newRow("no number") << "https://www.huomao.com/room" << true << unknown << QStringList{""};
        QTest::newRow("no API host") << "https://www.huomao.com/886699" << false << unknown << QStringList();
    }
    void query()
    {
        QFETCH(QString, room);
        QFETCH(bool, withApi);
        QFETCH(QStringList, figures);
        QFETCH(QStringList, asked);
        LYTest::LYTempAppData appData;
        LYFakeHuomaoWeb fake;
        QVERIFY(fake.listen());
        // An empty origin stands for no API host.
        appData.writeServices({{QStringLiteral("huomao.api"), withApi ? fake.apiOrigin() : QString()}});
        LYTest::LYCallbackRecords records;
        HuomaoInfo info(records.callback());
        info.startQuery(room);
        // The query answers later, so nothing may be read from the records before this wait ends.
        QVERIFY(LYTest::waitFor([&] { return records.count() == 1; }));
        const QJsonObject r = records.json(0);
        QCOMPARE((QStringList{r.value("attention").toString(), r.value("online").toString(), r.value("weight").toString(),
                              r.value("isLive").toString()}),
                 figures);
        // The callback must run on another thread than the one that called startQuery().
        QVERIFY(records.thread(0) != QThread::currentThread());

        const QList<LYTest::LYHttpRequest> requests = fake.api().requests();
        // Checked before the loop so that asked.at(i) stays in range.
        QCOMPARE(requests.size(), asked.size());
        for (int i = 0; i < requests.size(); ++i) {
            QVERIFY(!requests.at(i).hasHeader("Cookie"));
            // Only the first request carries room_number, the one after it carries cid. A swapped
            // order would give an empty value here and fail.
            const QString key = i == 0 ? QStringLiteral("room_number") : QStringLiteral("cid");
            QCOMPARE(requests.at(i).queryItems().queryItemValue(key), asked.at(i));
        }
    }
};

LY_TEST_MAIN_CORE(TestHuomaoInfo)
#include "tst_HuomaoInfo.moc"
