// A flood through the real receiver, TCP client and fake chat server: every
// message arrives once, in order.
#include "LYTestMain.h"
#include "PandaRig.h"

class TestPandaDMFlood : public QObject
{
    Q_OBJECT
private slots:
    void floodArrivesWholeAndInOrder()
    {
        PandaRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startAndLogIn());
        const int count = 20000;
        QByteArray flood;
        for (int i = 0; i < count; ++i) {
            // Chat and gifts; header bytes and heartbeat answers between them.
            flood += i % 10 == 3 ? LYTest::LYFakePandaServer::bambooMessage(i, QStringLiteral("u"), QString::number(i))
                                 : LYTest::LYFakePandaServer::chatMessage(i, QStringLiteral("u"), QString::number(i));
            if (i % 100 == 0)
                flood += LYTest::LYFakePandaServer::heartbeatAnswer();
        }
        rig.chat.push(flood);

        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), count, 120000);
        const QList<PandaReceived> records = rig.records();
        for (int i = 0; i < count; ++i) {
            const PandaReceived &r = records.at(i);
            QCOMPARE(r.field("id"), QString::number(i));
            QCOMPARE(r.field(i % 10 == 3 ? "giftCount" : "message"), QString::number(i));
        }
        QCOMPARE(rig.statusLines(), pandaStartLines(true));
    }
};

LY_TEST_MAIN_CORE(TestPandaDMFlood)
#include "tst_PandaDMFlood.moc"
