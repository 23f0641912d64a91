/*
 * Pushes 20000 chat messages to the client in one write and compares what comes out, record by
 * record, with what went in. The services file points the plug-in at a fake web host and a fake
 * chat server, so both must listen before it is written, and it must be written before startDanMu.
 * A lambda on receiveMsg appends text and kind to one list, on which the waits and the final
 * comparisons all rest.
 */
#include "LYDanMuRecord.h"
#include "LYFakeQuanminServer.h"
#include "LYFakeQuanminWeb.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "QuanminDM.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

using LYTest::LYFakeQuanminServer;

// Many messages at once: every one reaches receiveMsg, once, in order, though
// reads fill the socket's whole buffer and cut frames anywhere.
class TestQuanminDMFlood : public QObject
{
    Q_OBJECT
private slots:
    void floodArrivesWholeAndInOrder()
    {
        const int count = 20000;
        LYTest::LYTempAppData appData;
        LYTest::LYFakeQuanminWeb web;
        LYFakeQuanminServer chat;
        QVERIFY(web.listen());
        QVERIFY(chat.listen());
        appData.writeServices({{QStringLiteral("quanmin.chat"), QStringLiteral("tcp://127.0.0.1:%1").arg(chat.port())},
                               {QStringLiteral("quanmin.mobile"), web.mobileOrigin()},
                               {QStringLiteral("giftlist.api"), QString()}});

        QVector<QPair<QString, int>> lines;
        lines.reserve(count + 16);
        Rara::QuanminDM dm;
        connect(&dm, &Rara::QuanminDM::receiveMsg, this, [&lines](QString text, int kind) { lines.append({text, kind}); });
        dm.startDanMu(QStringLiteral("https://www.quanmin.tv/8888"));
        QVERIFY(chat.waitForLogins(1, 10000));
        // Three records come before any chat message, so message i is later read at index i + 3.
        // Waiting for them here keeps them apart from the flood.
        QTRY_COMPARE(lines.size(), 3);

        QByteArray flood;
        // Quotes and braces make the text need escaping inside the record's JSON, and the number
        // makes each message distinct.
        for (int i = 0; i < count; ++i)
            flood += LYFakeQuanminServer::chatMessage(i, QStringLiteral("观众"), QStringLiteral("第%1条 \"json\" {}").arg(i));
        QElapsedTimer clock;
        clock.start();
        chat.push(flood);
        QTRY_VERIFY_WITH_TIMEOUT(lines.size() >= count + 3, 90000);
        qInfo("%d messages (%d bytes) in %lld ms", count, int(flood.size()), clock.elapsed());
        // The wait ends at count + 3 or more. Delivering events still posted lets a late duplicate
        // raise the size, so that the exact comparison fails.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(lines.size(), count + 3);

        for (int i = 0; i < count; ++i) {
            const auto &line = lines.at(i + 3);
            QCOMPARE(line.second, int(DanMuBarrage));
            const QJsonObject data =
                QJsonDocument::fromJson(line.first.toUtf8()).object().value(QStringLiteral("data")).toObject();
            if (data.value(QStringLiteral("id")).toString() != QString::number(i))
                QFAIL(qPrintable(QStringLiteral("record %1 carries id %2").arg(i).arg(data.value("id").toString())));
            QCOMPARE(data.value(QStringLiteral("message")).toString(), QStringLiteral("第%1条 \"json\" {}").arg(i));
        }
        // Nothing restarted on the way.
        QCOMPARE(chat.connectionCount(), 1);
        dm.stopDanMu();
    }
};

LY_TEST_MAIN_CORE(TestQuanminDMFlood)
#include "tst_QuanminDMFlood.moc"
