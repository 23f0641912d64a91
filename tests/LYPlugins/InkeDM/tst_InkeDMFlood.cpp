// A flood through the real receiver, websocket and fake server: 20,000 chat
// frames, some carrying several messages, arrive once each, in order.
#include "InkeRig.h"
#include "LYTestMain.h"

using LYTest::LYFakeInkeServer;

class TestInkeDMFlood : public QObject
{
    Q_OBJECT
private slots:
    void everyFrameOnceInOrder()
    {
        constexpr int kFrames = 20000;
        InkeRig rig;
        QVERIFY(rig.setUp(200));
        QVERIFY(rig.startAndConnect());

        // Sent in batches, with heartbeats going out meanwhile; every tenth
        // frame holds two messages.
        int expected = 0;
        for (int batch = 0; batch < kFrames / 1000; ++batch) {
            QStringList frames;
            for (int i = batch * 1000; i < (batch + 1) * 1000; ++i) {
                QJsonArray ms{LYFakeInkeServer::chat(QStringLiteral("观众"), 1, QString::number(expected++))};
                if (i % 10 == 9)
                    ms.append(LYFakeInkeServer::chat(QStringLiteral("观众"), 1, QString::number(expected++)));
                frames << LYFakeInkeServer::messageFrame(ms, i);
                if (i % 250 == 0)
                    frames << QStringLiteral("2::");
            }
            rig.chat.send(frames);
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), expected, 240000);
        const QList<LYTest::LYReceived> records = rig.records();
        for (int i = 0; i < expected; ++i) {
            if (field(records.at(i), "message") != QString::number(i))
                QFAIL(qPrintable(QStringLiteral("record %1 says %2").arg(i).arg(field(records.at(i), "message"))));
        }
        QTest::qWait(300);
        QCOMPARE(rig.records().size(), expected);
        // The heartbeat reaches the server: at its period, or, where the
        // reading waited for the host with the buffer full, once the reading
        // has kept up with the server for a while after the flood.
        QTRY_VERIFY_WITH_TIMEOUT(rig.chat.receivedCount(QStringLiteral("2::")) >= 1, 30000);
        rig.dm->stopDanMu();
        QCOMPARE(rig.got.all().last().text, LYDanMuStatusText::left());
    }
};

LY_TEST_MAIN_CORE(TestInkeDMFlood)
#include "tst_InkeDMFlood.moc"
