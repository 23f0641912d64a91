#include "LYDanMuReceiver.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

struct Line
{
    QString text;
    int kind;
    bool onOwner;
};

// A receiver with the shape of the real ones: status lines, a session, the
// keep-alive clock and a thread body given by the test.
class FakeDM : public Rara::LYDanMuReceiver
{
public:
    explicit FakeDM(int keepAliveMs = 30000, const QString &limitKey = QString())
        : LYDanMuReceiver(keepAliveMs, limitKey)
    {
        connect(this, &LYDanMuReceiver::receiveMsg, this, [this](QString text, int kind) {
            lines.push_back({text, kind, QThread::currentThread() == thread()});
        });
    }
    ~FakeDM() override
    {
        stopAndJoin();
        if (onDestroyed)
            onDestroyed();
    }

    void startDanMu(QString room) override
    {
        startThreads.push_back(QThread::currentThread());
        reportStatus(LYDanMuStatusText::prepareDanMu());
        openSession(room);
        startKeepAlive();
        start();
    }
    void stopDanMu() override
    {
        ++stops;
        stopKeepAlive();
        reportStatus(LYDanMuStatusText::prepareLeave());
        reportStatus(LYDanMuStatusText::left());
        closeSession();
    }

    using LYDanMuReceiver::report;
    using LYDanMuReceiver::requestRestart;
    using LYDanMuReceiver::sessionRoom;
    using LYDanMuReceiver::startKeepAlive;

    std::function<void(FakeDM *)> body;
    std::function<void()> onDestroyed;
    std::vector<QThread *> startThreads;
    int stops = 0;
    std::atomic<int> ticks{0};
    std::vector<Line> lines;

    int indexOf(const QString &text) const
    {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].text == text)
                return int(i);
        return -1;
    }

protected:
    void run() override
    {
        if (body)
            body(this);
    }
    void keepAliveTick() override { ++ticks; }
};

void onOtherThread(std::function<void()> fn)
{
    std::thread(std::move(fn)).join();
}

// Delivers what other threads have queued for the owning thread.
void deliverQueued()
{
    QCoreApplication::sendPostedEvents();
}

} // namespace

class TestLYDanMuReceiver : public QObject
{
    Q_OBJECT
private slots:
    void restartAskedOnAnotherThreadRunsOnTheOwner()
    {
        FakeDM dm;
        dm.startDanMu(QStringLiteral("room-1"));
        // Asked twice by the receive thread: one restart.
        onOtherThread([&] {
            dm.requestRestart();
            dm.requestRestart();
        });
        QCOMPARE(dm.startThreads.size(), size_t(1)); // not carried out there
        QTRY_COMPARE(dm.startThreads.size(), size_t(2));
        deliverQueued();
        QCOMPARE(dm.startThreads.size(), size_t(2));
        QCOMPARE(dm.stops, 1);
        QCOMPARE(dm.startThreads.back(), QThread::currentThread());
        QCOMPARE(dm.sessionRoom(), QStringLiteral("room-1"));
        QVERIFY(dm.isKeepAliveActive());
        // Stop, then start: both pairs of lines, in this order.
        const QStringList expected = {LYDanMuStatusText::prepareDanMu(), LYDanMuStatusText::prepareLeave(),
                                      LYDanMuStatusText::left(), LYDanMuStatusText::prepareDanMu()};
        QStringList texts;
        for (const Line &l : dm.lines)
            texts << l.text;
        QCOMPARE(texts, expected);
    }

    void restartAskedBeforeAStopIsDropped()
    {
        FakeDM dm;
        dm.startDanMu(QStringLiteral("room-1"));
        onOtherThread([&] { dm.requestRestart(); });
        dm.stopDanMu(); // the host stops before the restart arrives
        deliverQueued();
        QCOMPARE(dm.startThreads.size(), size_t(1));
        QVERIFY(!dm.isKeepAliveActive());
        // And once stopped, a request leads nowhere.
        onOtherThread([&] { dm.requestRestart(); });
        deliverQueued();
        QCOMPARE(dm.startThreads.size(), size_t(1));
    }

    void reportsFromOtherThreadsArriveOnTheOwnerInOrder()
    {
        FakeDM dm;
        dm.startDanMu(QStringLiteral("r"));
        onOtherThread([&] {
            for (int i = 0; i < 200; ++i)
                dm.report(QString::number(i), DanMuBarrage);
        });
        QTRY_COMPARE(dm.lines.size(), size_t(201));
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(dm.lines[size_t(i + 1)].text, QString::number(i));
            QCOMPARE(dm.lines[size_t(i + 1)].kind, int(DanMuBarrage));
            QVERIFY(dm.lines[size_t(i + 1)].onOwner);
        }
    }

    // Nothing reaches the signal after the stop's last line, whether it was
    // queued before the stop or reported after it.
    void nothingIsReportedAfterStop()
    {
        FakeDM dm;
        std::atomic<bool> quit{false};
        std::atomic<int> sent{0};
        dm.startDanMu(QStringLiteral("r"));
        std::thread receiveThread([&] {
            while (!quit) {
                dm.report(QStringLiteral("chat"), DanMuBarrage);
                ++sent;
            }
        });
        QTRY_VERIFY(sent > 50);
        dm.stopDanMu();
        const int stopAt = dm.indexOf(LYDanMuStatusText::left());
        QVERIFY(stopAt > 0);
        QTRY_VERIFY(sent > 200); // keeps reporting after the stop
        quit = true;
        receiveThread.join();
        deliverQueued();
        QCOMPARE(int(dm.lines.size()), stopAt + 1);
    }

    void deleteWaitsForTheThreadBody()
    {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        auto endedBeforeDelete = std::make_shared<bool>(false);
        auto started = std::make_shared<std::atomic<bool>>(false);
        auto *dm = new FakeDM;
        dm->body = [ended, started](FakeDM *self) {
            *started = true;
            while (!self->isInterruptionRequested())
                QThread::msleep(1);
            *ended = true;
        };
        dm->onDestroyed = [ended, endedBeforeDelete] { *endedBeforeDelete = ended->load(); };
        dm->startDanMu(QStringLiteral("r"));
        QTRY_VERIFY(started->load());
        delete dm;
        QVERIFY(*endedBeforeDelete);
    }

    void keepAliveTicksOnTheOwnerAndStopsWithTheChat()
    {
        FakeDM dm;
        dm.setKeepAlivePeriod(10);
        dm.startDanMu(QStringLiteral("r"));
        QTRY_VERIFY(dm.ticks >= 3);
        dm.stopDanMu();
        QVERIFY(!dm.isKeepAliveActive());
    }

    void keepAliveStartAskedElsewhereHappensOnTheOwnerUnlessStopped()
    {
        FakeDM dm;
        dm.startDanMu(QStringLiteral("r"));
        dm.stopDanMu();
        // Within a session: carried out on the owning thread.
        dm.startDanMu(QStringLiteral("r"));
        onOtherThread([&] { dm.startKeepAlive(); });
        deliverQueued();
        QVERIFY(dm.isKeepAliveActive());
        // Asked for, then the chat stops first: dropped.
        onOtherThread([&] { dm.startKeepAlive(); });
        dm.stopDanMu();
        deliverQueued();
        QVERIFY(!dm.isKeepAliveActive());
    }

    void keepAlivePeriodComesFromTheLimitsWhenKeyed()
    {
        LYTest::LYTempAppData appData;
        appData.writeServices({}, {{QStringLiteral("TestKeepAliveMs"), 25}});
        QCOMPARE(FakeDM(30000, QStringLiteral("TestKeepAliveMs")).keepAlivePeriod(), 25);
        QCOMPARE(FakeDM(30000, QStringLiteral("OtherKeepAliveMs")).keepAlivePeriod(), 30000);
        QCOMPARE(FakeDM(30000).keepAlivePeriod(), 30000);
    }
};

LY_TEST_MAIN_CORE(TestLYDanMuReceiver)
#include "tst_LYDanMuReceiver.moc"
