#include "LYWebTestMain.h"
#include "WyccRig.h"

// 20,000 enciphered chat messages, every third one compressed, through the
// page, the bridge, the receiver and its signal: none lost, none twice, in
// order. The fake sends in bursts that fit the page's queue, so a loss here
// is a fault, not the queue's bound.
class TestWyccDMFlood : public QObject
{
    Q_OBJECT
private slots:
    void twentyThousandMessages()
    {
        constexpr int kTotal = 20000;
        constexpr int kBurst = 1000;
        WyccRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startChat());
        for (int sent = 0; sent < kTotal; sent += kBurst) {
            for (int i = sent; i < sent + kBurst; ++i) {
                rig.chat.setCompressed(i % 3 == 0);
                rig.chat.pushChat(i, QStringLiteral("u"), QString::number(i));
            }
            QVERIFY2(rig.waitRecords(sent + kBurst, 120000), qPrintable(QString::number(rig.lines.records().size())));
        }
        QTest::qWait(500);
        const auto records = rig.lines.records();
        QCOMPARE(records.size(), kTotal);
        for (int i = 0; i < kTotal; ++i) {
            if (records[i].data().value("message").toString() != QString::number(i))
                QFAIL(qPrintable(QStringLiteral("record %1 is %2").arg(i).arg(records[i].data().value("message").toString())));
        }
    }
};

LY_WEB_TEST_MAIN(TestWyccDMFlood)
#include "tst_WyccDMFlood.moc"
