#include "LYCallWatch.h"
#include "LYDanMuReceiver.h"
#include "LYHostQueue.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QElapsedTimer>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>
#include <QMutex>

namespace {

struct Line
{
    QString text;
    int kind;
    bool onOwner;
};

// A receiver with the shape of the real ones: status lines, a session, the
// keep-alive clock and a connect job given by the test.
class FakeDM : public Rara::LYDanMuReceiver
{
public:
    explicit FakeDM(int keepAliveMs = 30000, const QString &limitKey = QString())
        : LYDanMuReceiver(keepAliveMs, limitKey)
    {
        clock.start();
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

    void startChat(const QString &room) override
    {
        rooms->append(room);
        startThreads.push_back(QThread::currentThread());
        startTimes.push_back(clock.elapsed());
        reportStatus(LYDanMuStatusText::prepareDanMu());
        const quint64 session = openSession(room);
        startKeepAlive();
        if (job)
            post([this, session, fn = job] { fn(this, session); });
    }
    void stopChat() override
    {
        ++stops;
        // Inside a restart: the wait that restart has chosen.
        stopDelays.push_back(nextRestartDelay());
        stopKeepAlive();
        reportStatus(LYDanMuStatusText::prepareLeave());
        reportStatus(LYDanMuStatusText::left());
        closeSession();
    }

    using LYDanMuReceiver::isCurrent;
    using LYDanMuReceiver::markRunning;
    using LYDanMuReceiver::report;
    using LYDanMuReceiver::requestRestart;
    using LYDanMuReceiver::sessionRoom;
    using LYDanMuReceiver::startKeepAlive;
    using LYDanMuReceiver::HostWait;
    using LYDanMuReceiver::waitForHost;
    using LYJobThread::wakePauses;

    // Runs on the receiver's thread for each start, with its session; taken
    // when the start queues it.
    std::function<void(FakeDM *, quint64)> job;
    std::function<void()> onDestroyed;
    // The rooms startChat was given, in order; outlives the receiver.
    std::shared_ptr<QStringList> rooms = std::make_shared<QStringList>();
    std::vector<QThread *> startThreads;
    std::vector<qint64> startTimes;
    QElapsedTimer clock;
    int stops = 0;
    std::vector<int> stopDelays;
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
    void keepAliveTick() override { ++ticks; }
};

// What a slot of sessionStarting does with the chat.
enum class OnStarting { Deletes, Stops, StartsAnother };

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

Q_DECLARE_METATYPE(OnStarting)

class TestLYDanMuReceiver : public QObject
{
    Q_OBJECT
private slots:
    void restartAskedOnAnotherThreadRunsOnTheOwner()
    {
        FakeDM dm;
        dm.setRestartDelays(10, 10);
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

    // A slot of sessionStarting may delete, stop or start the chat, as any
    // callback inside a start may: the start then goes no further, and the
    // chat is where that slot left it.
    void aSessionStartingSlotEndsTheStart_data()
    {
        QTest::addColumn<OnStarting>("slot");
        QTest::newRow("the slot deletes the chat") << OnStarting::Deletes;
        QTest::newRow("the slot stops the chat") << OnStarting::Stops;
        QTest::newRow("the slot starts a third room") << OnStarting::StartsAnother;
    }
    void aSessionStartingSlotEndsTheStart()
    {
        QFETCH(OnStarting, slot);
        QPointer<FakeDM> dm(new FakeDM);
        const std::shared_ptr<QStringList> rooms = dm->rooms;
        dm->startDanMu(QStringLiteral("room-1"));
        QStringList lines;
        QObject::connect(dm.data(), &Rara::LYDanMuReceiver::receiveMsg, [&lines](QString text, int) { lines << text; });
        int calls = 0;
        QObject::connect(
            dm.data(), &Rara::LYDanMuReceiver::sessionStarting, dm.data(),
            [&](QString room) {
                if (room != QLatin1String("room-2"))
                    return;
                ++calls;
                if (slot == OnStarting::Deletes)
                    delete dm.data();
                else if (slot == OnStarting::Stops)
                    dm->stopDanMu();
                else
                    dm->startDanMu(QStringLiteral("room-3"));
            },
            Qt::DirectConnection);
        dm->startDanMu(QStringLiteral("room-2"));
        QCOMPARE(calls, 1);
        deliverQueued();
        switch (slot) {
        case OnStarting::Deletes:
            QVERIFY(dm.isNull());
            QCOMPARE(*rooms, QStringList{QStringLiteral("room-1")});
            QCOMPARE(lines, QStringList());
            break;
        case OnStarting::Stops:
            QCOMPARE(*rooms, QStringList{QStringLiteral("room-1")});
            QCOMPARE(lines, (QStringList{LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()}));
            QVERIFY(!dm->isSessionOpen());
            QVERIFY(!dm->isKeepAliveActive());
            break;
        case OnStarting::StartsAnother:
            QCOMPARE(*rooms, (QStringList{QStringLiteral("room-1"), QStringLiteral("room-3")}));
            QCOMPARE(lines, QStringList{LYDanMuStatusText::prepareDanMu()});
            QCOMPARE(dm->sessionRoom(), QStringLiteral("room-3"));
            QVERIFY(dm->isSessionOpen());
            break;
        }
        delete dm.data();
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

    void deleteWaitsForTheRunningJob()
    {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        auto endedBeforeDelete = std::make_shared<bool>(false);
        auto started = std::make_shared<std::atomic<bool>>(false);
        auto *dm = new FakeDM;
        dm->job = [ended, started](FakeDM *self, quint64) {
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

    // Jobs run one at a time on the receiver's thread and never hold up the
    // owning thread; a job of a session that ended sees it and gives up.
    void jobsRunOffTheOwnerAndSeeTheirSessionEnd()
    {
        std::atomic<bool> release{false};
        std::atomic<int> finished{0};
        QMutex mutex;
        QList<QPair<QThread *, bool>> seen; // thread, session still current at the end
        FakeDM dm;
        dm.job = [&](FakeDM *self, quint64 session) {
            while (!release)
                QThread::msleep(1);
            QMutexLocker lock(&mutex);
            seen.append({QThread::currentThread(), self->isCurrent(session)});
            ++finished;
        };
        // The calls return while the first job still waits for its release.
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn(
                     [&] {
                         dm.startDanMu(QStringLiteral("a"));
                         dm.stopDanMu();
                         dm.startDanMu(QStringLiteral("b"));
                     },
                     [&] { release = true; }),
                 "the calls waited for the job");
        QCOMPARE(dm.pendingJobs(), 2);
        release = true;
        QTRY_COMPARE(finished.load(), 2);
        QMutexLocker lock(&mutex);
        QCOMPARE(seen.at(0).first, static_cast<QThread *>(&dm));
        QCOMPARE(seen.at(0).second, false);
        QCOMPARE(seen.at(1).second, true);
    }

    // A chat that keeps failing at once is restarted after 1, 2, 4, ... times
    // the first delay, never sooner and never more than the largest delay
    // apart; every restart is a stop and a start.
    void restartsBackOff()
    {
        const int first = 40;
        const int most = 320;
        FakeDM dm;
        dm.setRestartDelays(first, most, 60000);
        QCOMPARE(dm.nextRestartDelay(), first);
        dm.job = [](FakeDM *self, quint64 session) { self->requestRestart(session); };
        dm.startDanMu(QStringLiteral("r"));
        QTRY_VERIFY_WITH_TIMEOUT(dm.startTimes.size() >= 7, 20000);

        const std::vector<int> expected = {first, 2 * first, 4 * first, 8 * first, most, most};
        QCOMPARE(std::vector<int>(dm.stopDelays.begin(), dm.stopDelays.begin() + 6), expected);
        for (size_t i = 0; i < expected.size(); ++i) {
            const qint64 gap = dm.startTimes[i + 1] - dm.startTimes[i];
            QVERIFY2(gap >= expected[i], qPrintable(QStringLiteral("restart %1 after %2 ms").arg(i + 1).arg(gap)));
        }
        QCOMPARE(dm.nextRestartDelay(), most);
        // The last restart may be waiting out its delay, stopped already.
        QCOMPARE(dm.stops, int(dm.startTimes.size()) - (dm.isRestartPending() ? 0 : 1));
        for (QThread *t : dm.startThreads)
            QCOMPARE(t, QThread::currentThread());
        QCOMPARE(dm.sessionRoom(), QStringLiteral("r"));

        // The host's own start begins from the first delay again.
        dm.job = nullptr;
        dm.startDanMu(QStringLiteral("r"));
        QCOMPARE(dm.nextRestartDelay(), first);
    }

    void steadyRunStartsTheBackOffAgain()
    {
        std::atomic<int> runs{0};
        FakeDM dm;
        dm.setRestartDelays(20, 10000, 200);
        // Three quick failures, then a chat that runs past the steady time.
        dm.job = [&runs](FakeDM *self, quint64 session) {
            if (++runs == 4) {
                self->markRunning(session);
                QThread::msleep(300);
            }
            self->requestRestart(session);
        };
        dm.startDanMu(QStringLiteral("r"));
        QTRY_VERIFY_WITH_TIMEOUT(dm.stops >= 4, 10000);
        dm.job = nullptr;
        // The fourth waits the first delay again, not 160 ms.
        QCOMPARE(dm.stopDelays.at(3), 20);
        QCOMPARE(std::vector<int>(dm.stopDelays.begin(), dm.stopDelays.begin() + 3), (std::vector<int>{20, 40, 80}));
    }

    void stopCancelsAPendingRestart_data()
    {
        QTest::addColumn<bool>("byStart");
        QTest::newRow("stop") << false;
        QTest::newRow("newer start") << true;
    }
    void stopCancelsAPendingRestart()
    {
        QFETCH(bool, byStart);
        FakeDM dm;
        dm.setRestartDelays(150, 150);
        dm.startDanMu(QStringLiteral("old"));
        onOtherThread([&] { dm.requestRestart(); });
        deliverQueued(); // the restart's stop; its timer cannot fire in here
        QVERIFY(dm.isRestartPending());
        QCOMPARE(dm.stops, 1);
        if (byStart)
            dm.startDanMu(QStringLiteral("new"));
        else
            dm.stopDanMu();
        QVERIFY(!dm.isRestartPending());
        const size_t starts = dm.startTimes.size();
        QTest::qWait(400); // well past the restart's time
        QCOMPARE(dm.startTimes.size(), starts);
        QCOMPARE(dm.isSessionOpen(), byStart);
    }

    // A reading that waits for a host that lags is woken meanwhile, again and
    // again (a keep-alive falls due every millisecond, and the reading sends
    // it): it goes on only once the host has taken what waits down to
    // kResumeAt, never at a wake while more wait.
    void aWakeWhileTheHostLagsKeepsTheReadingWaiting()
    {
        using Rara::LYHostQueue;
        constexpr int kRead = 50;
        constexpr int kRecords = 4 * LYHostQueue::kMaxQueued;
        FakeDM dm;
        std::atomic<bool> due{false};
        // What waited each time the reading went on after a wait; the reading
        // thread's own until done.
        std::vector<int> wentOnAt;
        std::atomic<int> wakes{0};
        std::atomic<bool> done{false};
        dm.job = [&](FakeDM *self, quint64 session) {
            for (int next = 0; next < kRecords;) {
                for (const int end = next + kRead; next < end; ++next)
                    self->report(session, QString::number(next), DanMuBarrage);
                // Asked only while the reading waits.
                bool waited = false;
                const auto beatDue = [&] {
                    waited = true;
                    return due.exchange(false);
                };
                FakeDM::HostWait wait;
                while ((wait = self->waitForHost(session, beatDue)) == FakeDM::HostWait::Woken)
                    ++wakes;
                if (wait != FakeDM::HostWait::Room)
                    break;
                if (waited)
                    wentOnAt.push_back(self->queuedRecords());
            }
            done = true;
        };
        // A host that takes 200 us a record: each wait of the reading lasts
        // many keep-alives. At the reading's first wait the host takes
        // nothing until a keep-alive has woken it (30 s at most), however
        // seldom a loaded machine runs their clock.
        bool firstWait = true;
        connect(&dm, &Rara::LYDanMuReceiver::receiveMsg, &dm, [&](QString, int) {
            if (firstWait && dm.readingWaitsForHost()) {
                firstWait = false;
                QElapsedTimer woken;
                woken.start();
                while (wakes == 0 && woken.elapsed() < 30000)
                    QThread::usleep(100);
            }
            QElapsedTimer slot;
            slot.start();
            while (slot.nsecsElapsed() < 200000) {
            }
        });
        // The keep-alive's clock, beside the host's thread, from the
        // reading's first wait on: no keep-alive is due as the wait begins,
        // and each falls due while the reading pauses in it.
        std::thread clock([&] {
            while (!done && !dm.readingWaitsForHost())
                QThread::usleep(100);
            while (!done) {
                due = true;
                dm.wakePauses();
                QThread::msleep(1);
            }
        });
        dm.startDanMu(QStringLiteral("r"));
        const bool read = LYTest::waitFor([&] { return done.load(); }, 120000);
        done = true;
        clock.join();
        QVERIFY(read);
        QVERIFY(LYTest::waitFor([&] { return dm.queuedRecords() == 0; }));
        // The reading waited, and was woken while it waited.
        QVERIFY2(!wentOnAt.empty(), "the reading never waited for the host");
        QVERIFY2(wakes > 0, "no keep-alive woke the reading while it waited");
        for (size_t i = 0; i < wentOnAt.size(); ++i)
            QVERIFY2(wentOnAt[i] <= LYHostQueue::kResumeAt,
                     qPrintable(QStringLiteral("wait %1 of %2 (%3 wakes in all): the reading went on with %4 waiting")
                                    .arg(i + 1)
                                    .arg(wentOnAt.size())
                                    .arg(wakes.load())
                                    .arg(wentOnAt[i])));
        std::vector<QString> records;
        for (const Line &line : dm.lines)
            if (line.kind == DanMuBarrage)
                records.push_back(line.text);
        QCOMPARE(int(records.size()), kRecords);
        for (int i = 0; i < kRecords; ++i)
            QCOMPARE(records[size_t(i)], QString::number(i));
        dm.stopDanMu();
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
