#include "AnchorFixture.h"
#include "LYTestMain.h"

#include <QRandomGenerator>

using namespace AnchorTest;

// The service pushes purchases as fast as it sends; the console must queue
// every ticket once, in order, and report every purchase to the main program
// in order while the main program keeps emptying its block.
class TestKTAnchorFlood : public QObject
{
    Q_OBJECT
private slots:
    void twoThousandPurchasesAFifthTwice()
    {
        Console c("flood", userRecord(), 100000);
        QVERIFY(c.open());
        QRandomGenerator rng(18);
        QStringList expectedTickets;
        QStringList expectedReports;
        for (int i = 0; i < 2000; ++i) {
            const QString tag = QString::number(i);
            const int count = 1 + rng.bounded(5);
            const QString data = purchase(tag, count);
            c.service.pushOrders(data);
            expectedReports.append(QStringLiteral("buyer ") + tag);
            for (int t = 1; t <= count; ++t)
                expectedTickets.append(QStringLiteral("%1-%2").arg(tag).arg(t));
            if (i % 5 == 0) {
                c.service.pushOrders(data);
                expectedReports.append(QStringLiteral("buyer ") + tag);
            }
        }
        // All of the flood leaves the service before the console, on this
        // same thread, starts on it: a frame left half sent behind that
        // work would time out in the console's reading thread.
        QVERIFY(c.service.server().writeOut(60000));
        // The host block holds a few reports at a time: it is emptied every
        // millisecond, as the main program would, not every 10 ms.
        QVERIFY(LYTest::waitFor([&] { return c.hostMessages().size() == expectedReports.size(); }, 180000, 1));
        QStringList reports;
        for (const QJsonObject &o : qAsConst(c.host)) {
            QCOMPARE(o.value("event").toString(), QStringLiteral("lotteryOrder"));
            reports.append(o.value("data").toObject().value("name").toString());
        }
        QCOMPARE(reports, expectedReports);
        QStringList queued;
        for (const QString &f : c.window->orders().pendingFrames())
            queued.append(AnchorOrderBook::readTicket(f).orderNo);
        QCOMPARE(queued, expectedTickets);
    }
};

LY_TEST_MAIN(TestKTAnchorFlood)
#include "tst_KTAnchorFlood.moc"
