/*
 * Plays 20000 chat messages from a fake chat server into one Rara::DouyuDM and compares what
 * receiveMsg hands out with what was sent. The client joins and delivers three opening records
 * first, then the whole flood goes out in a single push. The index i ties both sides together:
 * message i has id i and its own numbered text, and must sit at place i + 3 in lines.
 */
#include "DouyuDM.h"
#include "LYDanMuRecord.h"
#include "LYFakeDouyuServer.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

using LYTest::LYFakeDouyuServer;

// Many messages at once: every one reaches receiveMsg, once, in order, though
// reads fill the socket's whole buffer and cut frames anywhere.
class TestDouyuDMFlood : public QObject
{
    Q_OBJECT
private slots:
    void floodArrivesWholeAndInOrder()
    {
        const int count = 20000;
        LYTest::LYTempAppData appData;
        LYFakeDouyuServer chat;
        QVERIFY(chat.listen());
        appData.writeServices({{QStringLiteral("douyu.chat"), QStringLiteral("tcp://127.0.0.1:%1").arg(chat.port())},
                               {QStringLiteral("giftlist.api"), QString()},
                               {QStringLiteral("douyu.avatar"), QString()}});

        QVector<QPair<QString, int>> lines;
        lines.reserve(count + 16);
        Rara::DouyuDM dm;
        // With the test object as context, a signal from another thread is queued to the test's
        // thread, so lines needs no lock.
        connect(&dm, &Rara::DouyuDM::receiveMsg, this, [&lines](QString text, int kind) { lines.append({text, kind}); });
        dm.startDanMu(QStringLiteral("https://www.site.test/4321"));
        QVERIFY(chat.waitForRequests(QStringLiteral("joingroup")));
        // The opening records must be in before the flood starts, because the checks below expect
        // chat message 0 at index 3.
        QTRY_COMPARE(lines.size(), 3);

        QByteArray flood;
        for (int i = 0; i < count; ++i)
            flood += LYFakeDouyuServer::chatMessage(QString::number(i), QStringLiteral("观众"),
                                                    QStringLiteral("第%1条 type@=chatmsg/ @ /").arg(i));
        QElapsedTimer clock;
        clock.start();
        chat.push(flood);
        QTRY_VERIFY_WITH_TIMEOUT(lines.size() >= count + 3, 90000);
        qInfo("%d messages (%d bytes) in %lld ms", count, int(flood.size()), clock.elapsed());
        // The wait ends as soon as count + 3 lines are seen. Delivering what is still posted lets
        // a surplus record show up in the exact comparison.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(lines.size(), count + 3);

        for (int i = 0; i < count; ++i) {
            const auto &line = lines.at(i + 3);
            QCOMPARE(line.second, int(DanMuBarrage));
            const QJsonObject data =
                QJsonDocument::fromJson(line.first.toUtf8()).object().value(QStringLiteral("data")).toObject();
            if (data.value(QStringLiteral("id")).toString() != QString::number(i))
                QFAIL(qPrintable(QStringLiteral("record %1 carries id %2").arg(i).arg(data.value("id").toString())));
            // The text contains type@=chatmsg/, which must come back as plain text and not be read
            // as a field.
            QCOMPARE(data.value(QStringLiteral("message")).toString(),
                     QStringLiteral("第%1条 type@=chatmsg/ @ /").arg(i));
        }
        // Nothing restarted on the way.
        QCOMPARE(chat.connectionCount(), 1);
        dm.stopDanMu();
    }
};

LY_TEST_MAIN_CORE(TestDouyuDMFlood)
#include "tst_DouyuDMFlood.moc"
