#include "ILiveEvent.h"
#include "LYFastWorker.h"
#include "LYFakeWsServer.h"
#include "LYLogCapture.h"
#include "LYRefusedPort.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QSignalSpy>

using LYTest::LYFakeWsServer;
using LYTest::waitFor;

namespace {

// A clock for the worker's pauses that moves only by the worker's sleeps,
// and when each queued frame left: the worker's first sleep after a frame
// was taken from the queue comes right after its send, and the clock does
// not move in between.
class WorkerClock
{
public:
    qint64 now()
    {
        QMutexLocker locker(&m_lock);
        return m_now;
    }
    // On the worker's thread; queued is what still waits.
    void sleep(int ms, int queued)
    {
        {
            QMutexLocker locker(&m_lock);
            m_queued.append({m_now, queued});
            m_now += ms;
        }
        QThread::msleep(1); // the pace of this clock is no part of the row
    }
    // When each of the first `of` queued frames went out.
    QList<qint64> sends(int of)
    {
        QMutexLocker locker(&m_lock);
        QList<qint64> out;
        for (const auto &look : m_queued) {
            while (out.size() < of - look.second)
                out.append(look.first);
        }
        return out;
    }

private:
    QMutex m_lock;
    qint64 m_now = 0;
    QList<QPair<qint64, int>> m_queued;
};

} // namespace

class TestKTLotteryWsWorker : public QObject
{
    Q_OBJECT
private slots:
    // The system's own pause, judged on the worker's own clock: a clock
    // that moves only while the worker sleeps, so that the machine's load,
    // which lengthens real pauses and delays arrivals, changes nothing; here
    // also the server's thread is held after the first frame, as a loaded
    // machine holds it.
    void queuedFramesGoOutInOrderOnePauseApart_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::newRow("at the machine's pace") << 0;
        QTest::newRow("server's thread held 1.5 s") << 1500;
    }
    void queuedFramesGoOutInOrderOnePauseApart()
    {
        QFETCH(int, heldMs);
        LYFakeWsServer server;
        QVERIFY(server.listen());
        connect(&server, &LYFakeWsServer::textReceived, this, [&server, heldMs] {
            if (heldMs > 0 && server.received().size() == 1)
                QTimer::singleShot(0, [heldMs] { QThread::msleep(static_cast<unsigned long>(heldMs)); });
        });
        const ILiveWorkerOptions system;
        WorkerClock clock;
        ILiveWorkerOptions o = system;
        o.pingIntervalMs = 3600 * 1000; // a ping would join the queue it watches
        o.now = [&clock] { return clock.now(); };
        ILiveEvent *watched = nullptr;
        o.sleep = [&clock, &watched](int ms) { clock.sleep(ms, watched->queued()); };
        ILiveEvent event(o);
        watched = &event;
        QSignalSpy connected(&event, &ILiveEvent::ConnectSuccess);
        const QStringList frames{"one", "two", "three"};
        for (const QString &f : frames)
            event.sendMsg(f);
        event.connectWebSocket(server.url());
        QVERIFY(waitFor([&] { return server.received().size() == frames.size(); }, 30000));
        QVERIFY(waitFor([&] { return clock.sends(frames.size()).size() == frames.size(); }, 30000));
        QCOMPARE(server.received(), frames);
        QCOMPARE(connected.count(), 1);
        const QList<qint64> sends = clock.sends(frames.size());
        for (int i = 1; i < sends.size(); ++i) {
            const qint64 gap = sends[i] - sends[i - 1];
            // A pause ends on the first look at the clock after its time.
            QVERIFY2(gap >= system.pauseMs && gap < system.pauseMs + system.sleepMs,
                     qPrintable(QStringLiteral("frame %1 went out %2 ms after the one before").arg(i).arg(gap)));
        }
    }

    void unreachableAddressFailsOnceThenEachSendRetries()
    {
        LYTest::LYRefusedPort refused;
        QVERIFY(refused.port());
        ILiveEvent event(LYTest::fastWorker());
        QSignalSpy failed(&event, &ILiveEvent::ConnectFailure);
        QSignalSpy connected(&event, &ILiveEvent::ConnectSuccess);
        event.connectWebSocket(QStringLiteral("ws://127.0.0.1:%1/?token=t").arg(refused.port()));
        QVERIFY(waitFor([&] { return failed.count() >= 1; }, 30000));
        QTest::qWait(300);
        QCOMPARE(failed.count(), 1);
        event.sendMsg(QStringLiteral("x"));
        // The frame is kept and tried again on every turn.
        QVERIFY(waitFor([&] { return failed.count() >= 3; }, 30000));
        QCOMPARE(connected.count(), 0);
        // Out of the queue only while an attempt runs.
        QVERIFY(waitFor([&] { return event.queued() == 1; }, 30000));
    }

    // Frames sent while the service is away are kept, and delivered once
    // each, in order, when it takes connections again; a ping that cannot
    // leave is let go but still starts the centre's pong wait.
    void framesWaitOutAnOutage()
    {
        LYFakeWsServer server;
        QVERIFY(server.listen());
        ILiveEvent event(LYTest::fastWorker(LotteryProgram::Centre));
        QSignalSpy failed(&event, &ILiveEvent::ConnectFailure);
        QSignalSpy reconnected(&event, &ILiveEvent::reConnecSucceedtSignal);
        QSignalSpy pings(&event, &ILiveEvent::pingSignal);
        event.connectWebSocket(server.url());
        QVERIFY(waitFor([&] { return server.openClients() == 1; }, 30000));
        server.setMode(LYFakeWsServer::Mode::Refuse);
        server.closeClients();
        QVERIFY(waitFor([&] { return failed.count() == 1; }, 30000));
        event.sendMsg(QStringLiteral("one"));
        event.sendMsg(QStringLiteral("ping"));
        event.sendMsg(QStringLiteral("two"));
        QVERIFY(waitFor([&] { return failed.count() >= 3 && pings.count() == 1; }, 30000));
        // Out of the queue only while an attempt runs.
        QVERIFY(waitFor([&] { return event.queued() == 2; }, 30000));
        server.setMode(LYFakeWsServer::Mode::Accept);
        QVERIFY(waitFor([&] { return server.received().size() == 2; }, 30000));
        QTest::qWait(200);
        QCOMPARE(server.received(), (QStringList{"one", "two"}));
        QCOMPARE(reconnected.count(), 1);
        QCOMPARE(pings.count(), 1);
        QCOMPARE(event.queued(), 0);
    }

    void afterStopNothingIsSentButFramesArrive()
    {
        LYFakeWsServer server;
        QVERIFY(server.listen());
        ILiveEvent event(LYTest::fastWorker());
        QSignalSpy received(&event, &ILiveEvent::recvBackSignals);
        event.sendMsg(QStringLiteral("before"));
        event.connectWebSocket(server.url());
        QVERIFY(waitFor([&] { return server.received() == QStringList{"before"}; }, 30000));
        event.stopWebSocket();
        QTest::qWait(200); // the loop ends within one pause
        event.sendMsg(QStringLiteral("after"));
        server.sendText(QStringLiteral("from the service"));
        QVERIFY(waitFor([&] { return received.count() == 1; }, 30000));
        QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("from the service"));
        QTest::qWait(300);
        QCOMPARE(server.received(), QStringList{"before"});
        QCOMPARE(event.queued(), 1);
    }

    void secondConnectChangesNothing()
    {
        LYFakeWsServer first, second;
        QVERIFY(first.listen() && second.listen());
        ILiveEvent event(LYTest::fastWorker());
        event.connectWebSocket(first.url());
        QVERIFY(waitFor([&] { return first.handshakes() == 1; }, 30000));
        event.connectWebSocket(second.url());
        event.sendMsg(QStringLiteral("still here"));
        QVERIFY(waitFor([&] { return first.received() == QStringList{"still here"}; }, 30000));
        QCOMPARE(second.handshakes(), 0);
    }

    void lostConnectionIsReopenedBySend()
    {
        LYFakeWsServer server;
        QVERIFY(server.listen());
        ILiveEvent event(LYTest::fastWorker());
        QSignalSpy reconnected(&event, &ILiveEvent::reConnecSucceedtSignal);
        QSignalSpy lost(&event, &ILiveEvent::ConnectFailure);
        event.connectWebSocket(server.url());
        QVERIFY(waitFor([&] { return server.openClients() == 1; }, 30000));
        server.closeClients();
        QVERIFY(waitFor([&] { return server.openClients() == 0; }, 30000));
        // The worker has seen the connection go: a text sent before that
        // would leave on the closing connection and be lost with it.
        QVERIFY(waitFor([&] { return lost.count() == 1; }, 30000));
        event.sendMsg(QStringLiteral("again"));
        QVERIFY(waitFor([&] { return server.received() == QStringList{"again"}; }, 30000));
        QCOMPARE(reconnected.count(), 1);
        QCOMPARE(server.handshakes(), 2);
    }

    void pingsAndTheCentresPingSignal_data()
    {
        QTest::addColumn<bool>("centre");
        QTest::newRow("console") << false;
        QTest::newRow("centre") << true;
    }
    void pingsAndTheCentresPingSignal()
    {
        QFETCH(bool, centre);
        LYFakeWsServer server;
        QVERIFY(server.listen());
        ILiveWorkerOptions o = LYTest::fastWorker(centre ? LotteryProgram::Centre : LotteryProgram::Console);
        o.pingIntervalMs = 50;
        ILiveEvent event(o);
        QSignalSpy pings(&event, &ILiveEvent::pingSignal);
        event.connectWebSocket(server.url());
        QVERIFY(waitFor([&] { return server.received().size() >= 3; }, 30000));
        event.stopWebSocket();
        // A ping handed over just before the stop reaches the server in the
        // machine's own time.
        if (centre)
            QVERIFY(waitFor([&] { return server.received().count(QStringLiteral("ping")) == pings.count(); }, 30000));
        else
            QTest::qWait(200);
        const int sent = server.received().count(QStringLiteral("ping"));
        QCOMPARE(sent, server.received().size());
        // One signal per ping that left the worker, none for those still
        // queued; and no more are queued.
        QCOMPARE(pings.count(), centre ? sent : 0);
        const int queuedAtStop = event.queued();
        QTest::qWait(200);
        QCOMPARE(event.queued(), queuedAtStop);
    }

    // The centre's ping signal (its pong wait) comes when the ping leaves:
    // frames queued before it go out first, however long that takes.
    void centrePingSignalFollowsTheBacklog()
    {
        LYFakeWsServer server;
        QVERIFY(server.listen());
        ILiveWorkerOptions o = LYTest::fastWorker(LotteryProgram::Centre);
        o.pauseMs = 100;
        o.pingIntervalMs = 200;
        ILiveEvent event(o);
        QStringList backlog;
        for (int i = 0; i < 10; ++i) {
            backlog.append(QStringLiteral("frame %1").arg(i));
            event.sendMsg(backlog.last());
        }
        QElapsedTimer clock;
        clock.start();
        qint64 firstPing = -1;
        connect(&event, &ILiveEvent::pingSignal, this, [&] {
            if (firstPing < 0)
                firstPing = clock.elapsed();
        });
        event.connectWebSocket(server.url());
        QVERIFY(waitFor([&] { return firstPing >= 0; }, 30000));
        QVERIFY2(firstPing >= 900, qPrintable(QString::number(firstPing)));
        QVERIFY(waitFor([&] { return server.received().size() > 10; }, 30000));
        QCOMPARE(server.received().mid(0, 10), backlog);
        QCOMPARE(server.received().at(10), QStringLiteral("ping"));
        event.stopWebSocket();
    }

    void centreDiagnosticsNeverShowTheToken()
    {
        LYFakeWsServer server;
        QVERIFY(server.listen());
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardNothing);
        {
            ILiveEvent event(LYTest::fastWorker(LotteryProgram::Centre));
            event.connectWebSocket(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/?token=SECRET-TOKEN")));
            QVERIFY(waitFor([&] { return log.count(QStringLiteral("ILiveWebSocketTask::doWork")) > 0; }, 30000));
        }
        QVERIFY(log.count(QStringLiteral("ILiveWebSocketTask::connectWebSocket")) > 0);
        QCOMPARE(log.count(QStringLiteral("SECRET-TOKEN")), 0);
    }
};

LY_TEST_MAIN_CORE(TestKTLotteryWsWorker)

#include "tst_KTLotteryWsWorker.moc"
