/*
 * Pushes 20,000 chat messages to the receiver in one go and checks what its signal hands out. The
 * fakes must listen, and their addresses must be written to the temporary app data, before the
 * receiver starts. The flood waits until the join and five opening records are through. From then
 * on a record's position gives its message number, which the closing loop relies on.
 */
#include "BilibiliDM.h"
#include "LYDanMuRecord.h"
#include "LYFakeBilibiliServer.h"
#include "LYFakeBilibiliWeb.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

using LYTest::LYFakeBilibiliServer;
using LYTest::LYFakeBilibiliWeb;

// Many messages at once through the real receiver, TCP client and fake: every
// one reaches receiveMsg, once, in order, though reads fill the socket's
// whole buffer and cut packets anywhere.
class TestBilibiliDMFlood : public QObject
{
    Q_OBJECT
private slots:
    void floodArrivesWholeAndInOrder()
    {
        const int count = 20000;
        LYTest::LYTempAppData appData;
        LYFakeBilibiliWeb web;
        LYFakeBilibiliServer chat;
        QVERIFY(web.listen());
        QVERIFY(chat.listen());
        appData.writeServices(web.addresses());
        web.setChatServer(QStringLiteral("127.0.0.1"), QString::number(chat.port()));

        QVector<QPair<QString, int>> lines;
        lines.reserve(count + 16);
        // Declared after lines, so it is destroyed first and its signal cannot reach a list that
        // is already gone.
        Rara::BilibiliDM dm;
        dm.setFirstHeartbeatDelay(0);
        connect(&dm, &Rara::BilibiliDM::receiveMsg, this, [&lines](QString text, int kind) { lines.append({text, kind}); });
        dm.startDanMu(QString::fromLatin1(LYFakeBilibiliWeb::kRoomNumber));
        QVERIFY(chat.waitForJoins());
        QTRY_COMPARE(lines.size(), 5);

        QByteArray flood;
        for (int i = 0; i < count; ++i) {
            flood += LYFakeBilibiliServer::message(
                LYFakeBilibiliServer::danmu(i, QStringLiteral("观众"), QStringLiteral("第%1条 {\"cmd\":\"x\"}").arg(i)));
            // Answers between the messages, as the server sends them.
            if (i % 1000 == 0)
                flood += LYFakeBilibiliServer::heartbeatAnswer();
        }
        QElapsedTimer clock;
        clock.start();
        chat.push(flood);
        // Waiting for "at least" lets surplus records through to the exact count below, so a
        // duplicate fails there. The 20 heartbeat answers must add no record.
        QTRY_VERIFY_WITH_TIMEOUT(lines.size() >= count + 5, 90000);
        qInfo("%d messages (%d bytes) in %lld ms", count, int(flood.size()), clock.elapsed());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(lines.size(), count + 5);

        for (int i = 0; i < count; ++i) {
            // The five opening records come first: message 0 sits at index 5, message 19999 at
            // 20004.
            const auto &line = lines.at(i + 5);
            QCOMPARE(line.second, int(DanMuBarrage));
            const QJsonObject data =
                QJsonDocument::fromJson(line.first.toUtf8()).object().value(QStringLiteral("data")).toObject();
            if (data.value(QStringLiteral("id")).toString() != QString::number(i))
                QFAIL(qPrintable(QStringLiteral("record %1 carries id %2").arg(i).arg(data.value("id").toString())));
            QCOMPARE(data.value(QStringLiteral("message")).toString(), QStringLiteral("第%1条 {\"cmd\":\"x\"}").arg(i));
        }
        // Nothing restarted on the way.
        QCOMPARE(chat.connectionCount(), 1);
    }
};

LY_TEST_MAIN_CORE(TestBilibiliDMFlood)
#include "tst_BilibiliDMFlood.moc"
