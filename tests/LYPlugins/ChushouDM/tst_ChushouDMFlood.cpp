// A flood through the real receiver and the chat host's fake: 20,000 items
// over many polls, with failed polls of every kind between; every record
// arrives once, in order.
#include "ChushouRig.h"
#include "LYTestMain.h"

using LYTest::LYFakeChushouChat;
using Failure = LYTest::LYFakeChushouChat::Failure;

class TestChushouDMFlood : public QObject
{
    Q_OBJECT
private slots:
    void floodArrivesWholeAndInOrder()
    {
        ChushouRig rig;
        QVERIFY(rig.setUp(0));
        rig.chat.setMaxItemsPerPoll(150);
        rig.dm->startDanMu(ChushouRig::room());
        QVERIFY(QTest::qWaitFor([&] { return rig.chat.pollCount() >= 2; }, 30000));
        rig.chat.failEvery(3, {Failure::Close, Failure::ServerError, Failure::NotJson, Failure::Empty});

        const int count = 20000;
        QList<QJsonObject> items;
        for (int i = 0; i < count; ++i) {
            const QString n = QString::number(i);
            items << (i % 10 == 3   ? LYFakeChushouChat::giftItem(n, n, i, 1000)
                      : i % 10 == 7 ? LYFakeChushouChat::specialItem(n, n)
                                    : LYFakeChushouChat::chatItem(n, n));
            // Items that make no record, between the others.
            if (i % 100 == 50)
                items << LYFakeChushouChat::item(2, QStringLiteral("x"), QStringLiteral("x"));
        }
        rig.chat.push(items);

        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), count, 240000);
        QTest::qWait(100);
        rig.dm->stopDanMu();
        const QList<LYTest::LYReceived> records = rig.records();
        QCOMPARE(records.size(), count);
        for (int i = 0; i < count; ++i) {
            const LYTest::LYReceived &r = records.at(i);
            QCOMPARE(r.data().value(QStringLiteral("name")).toString(), QString::number(i));
            QCOMPARE(r.kind, i % 10 == 3 ? int(DanMuGift) : i % 10 == 7 ? int(DanMuSpecial) : int(DanMuBarrage));
        }
        // Many polls, a third of them failed.
        QVERIFY(rig.chat.pollCount() > count / 150);
    }
};

LY_TEST_MAIN_CORE(TestChushouDMFlood)
#include "tst_ChushouDMFlood.moc"
