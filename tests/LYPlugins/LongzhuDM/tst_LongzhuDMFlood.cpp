/*
 * Runs the chat reader against a local fake web host that holds 20000 numbered messages and makes
 * some polls fail. The reader fetches them poll by poll and emits each one as a line of JSON text,
 * which a lambda collects in a list. Each viewer's id is the message's own number, so comparing
 * ids with list positions shows a loss, a repeat or a swap. The list is checked only after the
 * reader has been stopped.
 */
#include "LYDanMuRecord.h"
#include "LYFakeLongzhuWeb.h"
#include "LYTestMain.h"
#include "LongzhuDM.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using LYTest::LYFakeLongzhuWeb;

// Many messages over many polls, with failed polls of every kind between:
// every one reaches receiveMsg, once, in order.
class TestLongzhuDMFlood : public QObject
{
    Q_OBJECT
private slots:
    void floodArrivesWholeAndInOrder()
    {
        const int count = 20000;
        LYTest::LYLongzhuHosts web;
        QVERIFY(web.listen());
        QList<QJsonObject> messages;
        messages.reserve(count);
        for (int i = 0; i < count; ++i) {
            // Names repeat after 97 viewers, so only the id can identify a message.
            const QJsonObject viewer = LYFakeLongzhuWeb::user(i, QStringLiteral("观众%1").arg(i % 97));
            // Every tenth message is a gift (5, 15, 25); the quotes and braces in the chat text
            // must survive JSON escaping.
            messages.append(i % 10 == 5 ? LYFakeLongzhuWeb::giftMessage(viewer, QStringLiteral("11"), 1 + i % 3)
                                        : LYFakeLongzhuWeb::chatMessage(viewer, QStringLiteral("第%1条 \"json\" {}").arg(i)));
        }
        web.pushChat(messages);
        web.setBatchSize(97);
        web.failEvery(7);

        QVector<QPair<QString, int>> lines;
        lines.reserve(count + 16);
        Rara::LongzhuDM dm;
        dm.setPollPause(0);
        connect(&dm, &Rara::LongzhuDM::receiveMsg, this, [&lines](QString text, int kind) { lines.append({text, kind}); });
        QElapsedTimer clock;
        clock.start();
        dm.startDanMu(web.roomAddress());
        // Four lines come before the first message, so message i is at index i + 4.
        QTRY_VERIFY_WITH_TIMEOUT(lines.size() >= count + 4, 240000);
        const QList<LYFakeLongzhuWeb::Poll> polls = web.polls();
        dm.stopDanMu();
        // Delivers calls still queued for this thread, so that the exact count below includes the
        // two lines that follow the messages.
        QCoreApplication::sendPostedEvents();
        int failed = 0;
        for (const LYFakeLongzhuWeb::Poll &p : polls)
            failed += p.failed ? 1 : 0;
        qInfo("%d messages over %d polls (%d failed) in %lld ms", count, int(polls.size()), failed, clock.elapsed());
        // At 97 messages a poll, 20000 need at least 207 good polls, so one failure in seven gives
        // well over 25.
        QVERIFY(failed >= 5 * 5);
        QCOMPARE(lines.size(), count + 6);

        for (int i = 0; i < count; ++i) {
            const auto &line = lines.at(i + 4);
            QCOMPARE(line.second, i % 10 == 5 ? int(DanMuGift) : int(DanMuBarrage));
            const QJsonObject data =
                QJsonDocument::fromJson(line.first.toUtf8()).object().value(QStringLiteral("data")).toObject();
            if (data.value(QStringLiteral("id")).toString() != QString::number(i))
                QFAIL(qPrintable(QStringLiteral("record %1 carries id %2").arg(i).arg(data.value("id").toString())));
        }
    }
};

LY_TEST_MAIN_CORE(TestLongzhuDMFlood)
#include "tst_LongzhuDMFlood.moc"
