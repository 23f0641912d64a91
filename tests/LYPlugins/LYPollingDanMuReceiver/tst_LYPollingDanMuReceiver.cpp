#include "LYCallWatch.h"
#include "LYCurlSimple.h"
#include "LYFakeHttpServer.h"
#include "LYPollingDanMuReceiver.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>

#include <chrono>
#include <thread>

using Rara::LYPollingDanMuReceiver;

namespace {

// A platform whose every turn is one "poll": it records what it was given,
// reports one line with its session, and hands back the next cursor (or the
// one it got, for a failed poll). A turn can be held until released.
class Poller : public LYPollingDanMuReceiver
{
public:
    struct Turn
    {
        int turn;
        QString cursor;
        QThread *thread;
    };

    Poller(int pauseMs, bool keepCursor) : LYPollingDanMuReceiver(pauseMs, keepCursor) {}
    ~Poller() override { shutDown(); }

    QList<Turn> turns() const
    {
        QMutexLocker lock(&m_mutex);
        return m_turns;
    }
    QStringList begun() const
    {
        QMutexLocker lock(&m_mutex);
        return m_begun;
    }
    void failPolls(bool fail) { m_fail = fail; }
    // Each turn first asks this address (set before the start).
    void pollUrl(const QString &url) { m_url = url; }
    // The next turn waits at its start until release().
    void holdNextTurn() { m_hold = true; }
    void release() { m_released.release(); }
    bool waitHeld(int ms) { return m_held.tryAcquire(1, ms); }

protected:
    void beginPolling(quint64, const QString &room) override
    {
        QMutexLocker lock(&m_mutex);
        m_begun << room;
    }
    QString pollTurn(quint64 session, int turn, const QString &cursor) override
    {
        if (m_hold.exchange(false)) {
            m_held.release();
            m_released.acquire();
        }
        if (!m_url.isEmpty()) {
            LYCurlSimple curl;
            curl.GetSimple(m_url, std::string(), nullptr);
        }
        {
            QMutexLocker lock(&m_mutex);
            m_turns.append({turn, cursor, QThread::currentThread()});
        }
        report(session, QStringLiteral("item after %1").arg(cursor), DanMuBarrage);
        return m_fail ? cursor : cursor + QLatin1Char('+');
    }
    QString initialCursor() const override { return QStringLiteral("c"); }

private:
    mutable QMutex m_mutex;
    QList<Turn> m_turns;
    QStringList m_begun;
    std::atomic<bool> m_fail{false};
    QString m_url;
    std::atomic<bool> m_hold{false};
    QSemaphore m_held;
    QSemaphore m_released;
};

QStringList texts(const QSignalSpy &spy, int kind)
{
    QStringList out;
    for (const QList<QVariant> &call : spy) {
        if (call.at(1).toInt() == kind)
            out << call.at(0).toString();
    }
    return out;
}

} // namespace

class TestLYPollingDanMuReceiver : public QObject
{
    Q_OBJECT
private slots:
    void turnsRunOffTheOwnerWithTheCursorHandedBack()
    {
        Poller poller(5, true);
        QSignalSpy spy(&poller, &Poller::receiveMsg);
        poller.startDanMu(QStringLiteral("room-1"));
        QTRY_VERIFY(poller.turns().size() >= 3);
        poller.stopDanMu();
        const QList<Poller::Turn> turns = poller.turns();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(turns.at(i).turn, i);
            QCOMPARE(turns.at(i).cursor, QStringLiteral("c") + QString(i, QLatin1Char('+')));
            QVERIFY(turns.at(i).thread != QThread::currentThread());
        }
        QCOMPARE(poller.begun(), QStringList{QStringLiteral("room-1")});
        const QStringList status = texts(spy, DanMuStatus);
        QCOMPARE(status.mid(0, 2), QStringList({LYDanMuStatusText::prepareDanMu(), LYDanMuStatusText::prepareServer()}));
        QCOMPARE(status.mid(2), QStringList({LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()}));
    }

    // A failed poll hands back the cursor it got: the next turn asks again
    // from the same place.
    void failedPollKeepsTheCursor()
    {
        Poller poller(5, true);
        poller.failPolls(true);
        poller.startDanMu(QStringLiteral("room"));
        QTRY_VERIFY(poller.turns().size() >= 3);
        poller.stopDanMu();
        for (const Poller::Turn &t : poller.turns())
            QCOMPARE(t.cursor, QStringLiteral("c"));
    }

    void cursorAcrossAStop_data()
    {
        QTest::addColumn<bool>("keepCursor");
        QTest::newRow("taken up again") << true;
        QTest::newRow("from the start") << false;
    }
    void cursorAcrossAStop()
    {
        QFETCH(bool, keepCursor);
        Poller poller(5, keepCursor);
        poller.startDanMu(QStringLiteral("room"));
        QTRY_VERIFY(poller.turns().size() >= 2);
        // Stopped while a turn waits at its start: every turn before it has
        // handed its cursor back, and its own poll ends after the stop.
        poller.holdNextTurn();
        QVERIFY(poller.waitHeld(30000));
        const QString left = poller.turns().last().cursor + QLatin1Char('+');
        poller.stopDanMu();
        poller.release();
        QTRY_COMPARE(poller.pendingJobs(), 0);
        const int before = poller.turns().size();
        poller.startDanMu(QStringLiteral("room"));
        QTRY_VERIFY(poller.turns().size() > before);
        poller.stopDanMu();
        QCOMPARE(poller.turns().at(before).turn, 0);
        QCOMPARE(poller.turns().at(before).cursor, keepCursor ? left : QStringLiteral("c"));
    }

    // A stop during a long pause ends the loop at once; a poll that ends
    // after the stop reports nothing, and the stop's lines are the last.
    void stopEndsThePauseAndDropsALatePoll()
    {
        // The pause outlasts the waits below: the loop ends while it goes on.
        Poller poller(LYTest::LYCallWatch::kOutlastsMs, true);
        QSignalSpy spy(&poller, &Poller::receiveMsg);
        poller.startDanMu(QStringLiteral("room"));
        QTRY_COMPARE(poller.turns().size(), 1);
        poller.stopDanMu();
        QVERIFY2(LYTest::waitFor([&] { return poller.pendingJobs() == 0; }, LYTest::LYCallWatch::kLimitMs),
                 "the loop waited out its pause");

        poller.holdNextTurn();
        poller.startDanMu(QStringLiteral("room"));
        QVERIFY(poller.waitHeld(5000));
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { poller.stopDanMu(); }, [&] { poller.release(); }),
                 "the stop waited for the poll");
        poller.release();
        QTRY_COMPARE(poller.pendingJobs(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(texts(spy, DanMuBarrage).size(), 1); // the first chat's only turn
        QCOMPARE(texts(spy, DanMuStatus).last(), LYDanMuStatusText::left());
    }

    // A stop ends the request of the turn under way: a start right after it
    // begins polling at once instead of waiting for the server.
    void stopEndsTheRequestOfTheTurnUnderWay()
    {
        // The request stalls, and its time-out outlasts the wait below: the
        // second start's poll comes while the first request would still wait.
        LYTest::LYTempAppData appData;
        appData.writeServices({}, {{QStringLiteral("http.totalTimeoutMs"), LYTest::LYCallWatch::kOutlastsMs}});
        LYTest::LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(LYTest::LYHttpAnswer::stall());
        Poller poller(LYTest::LYCallWatch::kOutlastsMs, true);
        poller.pollUrl(server.urlText());
        poller.startDanMu(QStringLiteral("first"));
        QTRY_COMPARE(server.requestCount(), 1);
        poller.stopDanMu();
        poller.startDanMu(QStringLiteral("second"));
        QVERIFY2(LYTest::waitFor([&] { return server.requestCount() == 2; }, LYTest::LYCallWatch::kLimitMs),
                 "the second start's poll waited for the first request");
        QCOMPARE(poller.begun(), QStringList({QStringLiteral("first"), QStringLiteral("second")}));
    }

    // A start while a loop is under way: the old loop gives up, the new one
    // runs with the new room.
    void startAgainWhileRunning()
    {
        Poller poller(5, true);
        poller.startDanMu(QStringLiteral("first"));
        QTRY_VERIFY(!poller.turns().isEmpty());
        poller.startDanMu(QStringLiteral("second"));
        QTRY_COMPARE(poller.begun(), QStringList({QStringLiteral("first"), QStringLiteral("second")}));
        poller.stopDanMu();
        QTRY_COMPARE(poller.pendingJobs(), 0);
    }

    // Deleting the receiver while a poll is held waits for that poll only,
    // not for the pause after it.
    void deleteWaitsForThePollUnderWay()
    {
        auto *poller = new Poller(LYTest::LYCallWatch::kOutlastsMs, true);
        poller->holdNextTurn();
        poller->startDanMu(QStringLiteral("room"));
        QVERIFY(poller->waitHeld(5000));
        // Released from elsewhere: this thread is inside the delete.
        std::atomic<bool> released{false};
        std::thread releaser([poller, &released] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            released = true;
            poller->release();
        });
        const bool returned = LYTest::LYCallWatch::returnsWhileItGoesOn([&] { delete poller; });
        const bool waitedForThePoll = released.load();
        releaser.join();
        QVERIFY2(returned, "the delete waited out the pause");
        QVERIFY2(waitedForThePoll, "the delete returned before the poll under way ended");
    }
};

LY_TEST_MAIN(TestLYPollingDanMuReceiver)
#include "tst_LYPollingDanMuReceiver.moc"
