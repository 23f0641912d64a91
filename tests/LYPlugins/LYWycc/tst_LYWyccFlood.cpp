#include "LYDanMuRecord.h"
#include "LYFakeWyccServer.h"
#include "LYFakeWyccWeb.h"
#include "LYStandInHost.h"
#include "LYTempAppData.h"
#include "LYWaitFor.h"
#include "LYWebTestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

// 20,000 enciphered chat messages, every third compressed, through the real
// plug-in to the host: none lost, none twice, in order. The fake sends in
// bursts that fit the page's queue, so a loss here is a fault, not the
// queue's bound.
class TestLYWyccFlood : public QObject
{
    Q_OBJECT
private slots:
    void twentyThousandMessages()
    {
        constexpr int kTotal = 20000;
        constexpr int kBurst = 1000;
        // Only the messages, kept as they come. They outlive the host, and
        // the chat ends before either goes, whichever way the test leaves.
        QMutex mutex;
        QStringList messages;
        LYTest::LYStandInHost host;
        QVERIFY2(host.load(QStringLiteral(LY_WYCC_PLUGIN)), qPrintable(host.errorString()));
        LYTest::LYFakeWyccWeb web;
        LYTest::LYFakeWyccServer chat;
        QVERIFY(web.listen() && chat.listen());
        LYTest::LYTempAppData appData;
        appData.writeServices({{QStringLiteral("wycc.chat"), chat.url()},
                               {QStringLiteral("wycc.login"), web.origin()},
                               {QStringLiteral("giftlist.api"), web.origin()}});

        host.setRecording(false);
        host.setObserver([&](const LYTest::LYHostCall &call) {
            if (call.callback != QLatin1String("recvDanMu") || call.kind != DanMuBarrage)
                return;
            const QString m = QJsonDocument::fromJson(call.text.toUtf8()).object().value("data").toObject()
                                  .value("message").toString();
            QMutexLocker lock(&mutex);
            messages.append(m);
        });
        const auto received = [&] {
            QMutexLocker lock(&mutex);
            return messages.size();
        };

        Rara::LYBasicInterface *iface = host.newInterface();
        QVERIFY(iface);
        struct EndChat {
            LYTest::LYStandInHost &host;
            bool live = true;
            ~EndChat()
            {
                if (live)
                    host.deleteInterface();
            }
        } endChat{host};
        iface->startDanMu(web.url(QStringLiteral("/361433")));
        QVERIFY(LYTest::waitFor([&] { return chat.keyedClients() == 1 && !chat.messagesOf(40962, 3).isEmpty(); }, 60000));
        for (int sent = 0; sent < kTotal; sent += kBurst) {
            for (int i = sent; i < sent + kBurst; ++i) {
                chat.setCompressed(i % 3 == 0);
                chat.pushChat(i, QStringLiteral("u"), QString::number(i));
            }
            QVERIFY2(LYTest::waitFor([&] { return received() >= sent + kBurst; }, 120000),
                     qPrintable(QString::number(received())));
        }
        QTest::qWait(500);
        host.deleteInterface();
        endChat.live = false;
        QMutexLocker lock(&mutex);
        QCOMPARE(messages.size(), kTotal);
        for (int i = 0; i < kTotal; ++i) {
            if (messages[i] != QString::number(i))
                QFAIL(qPrintable(QStringLiteral("message %1 is %2").arg(i).arg(messages[i])));
        }
    }
};

LY_WEB_TEST_MAIN(TestLYWyccFlood)
#include "tst_LYWyccFlood.moc"
