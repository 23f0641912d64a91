#include "LYSystemThreads.h"
#include "LYTestMain.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

using LYTest::LYSystemThreads;

namespace {

// Held by a thread until its end: the destructor runs among the system
// thread's exit handlers, after Qt has counted the thread as finished, and
// keeps it there until the test opens the gate.
struct EndGate
{
    std::shared_ptr<QSemaphore> gate;
    ~EndGate()
    {
        if (gate)
            gate->acquire();
    }
};

// A thread that runs until it is told to quit.
class StillRunning : public QThread
{
public:
    std::atomic<int> id{0};

protected:
    void run() override
    {
        id = LYSystemThreads::currentId();
        exec();
    }
};

// Keeps a thread in its end for a while, as a loaded machine does.
struct SlowEnd
{
    ~SlowEnd() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }
};

// Runs among the exit handlers, after main returned: a pool thread still
// there now would lose its OpenSSL state to OpenSSL's own exit handler.
void failIfPooledThreadsAreLeft()
{
    const QList<int> left = LYSystemThreads::pooled();
    if (!left.isEmpty()) {
        std::fprintf(stderr, "FAIL: %d pool thread(s) still running when the exit handlers ran\n", int(left.size()));
        std::fflush(stderr);
        std::_Exit(1);
    }
}

} // namespace

class TestLYSystemThreads : public QObject
{
    Q_OBJECT
private slots:
    // Qt's stop of the pool returns while the system thread still ends; the
    // wait lasts until it is gone.
    void waitsForAPoolThreadThatIsStillEnding()
    {
        const auto gate = std::make_shared<QSemaphore>();
        const auto open = qScopeGuard([gate] { gate->release(); });
        std::atomic<int> id{0};
        QThreadPool::globalInstance()->start([gate, &id] {
            thread_local EndGate end;
            end.gate = gate;
            id = LYSystemThreads::currentId();
        });
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QVERIFY(id != 0);
        QVERIFY(LYSystemThreads::isAlive(id));
        QCOMPARE(LYSystemThreads::pooled(), QList<int>{id});

        QVERIFY(!LYSystemThreads::waitForPooledThreads(300));
        QVERIFY(LYSystemThreads::isAlive(id));

        gate->release();
        QVERIFY(LYSystemThreads::waitForPooledThreads(60000));
        QVERIFY(!LYSystemThreads::isAlive(id));
        QVERIFY(LYSystemThreads::pooled().isEmpty());
    }

    // Threads that run until the process ends (the web engine's, a fake
    // server's) do not hold the wait up.
    void otherThreadsAreNotWaitedFor()
    {
        StillRunning other;
        other.setObjectName(QStringLiteral("LYStillRunning"));
        other.start();
        const auto stop = qScopeGuard([&other] {
            other.quit();
            other.wait();
        });
        QTRY_VERIFY(other.id != 0);
        QVERIFY(LYSystemThreads::waitForPooledThreads(30000));
        QVERIFY(LYSystemThreads::isAlive(other.id));
    }

    // The test main outlives the pool threads: the last of them here is idle
    // until the application object stops the pool, then takes half a second
    // to end. The process fails when it is still there once main returned.
    void theTestMainOutlivesEndingPoolThreads()
    {
        QThreadPool::globalInstance()->start([] {
            thread_local SlowEnd end;
            (void)end;
        });
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QVERIFY(!LYSystemThreads::pooled().isEmpty());
        std::atexit(failIfPooledThreadsAreLeft);
    }
};

LY_TEST_MAIN_CORE(TestLYSystemThreads)
#include "tst_LYSystemThreads.moc"
