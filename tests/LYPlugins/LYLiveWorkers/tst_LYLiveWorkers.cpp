#include "LYLiveStartWorker.h"
#include "LYRoomInfoWorker.h"
#include "LYTestMain.h"

#include <QMutex>
#include <atomic>
#include <memory>

namespace {

struct Delivery
{
    QString text;
    QThread *thread;
};

// What a worker's callback received, from whichever thread.
class Sink
{
public:
    std::function<void(QString)> callback()
    {
        return [this](QString text) {
            QMutexLocker lock(&mutex);
            items.append({text, QThread::currentThread()});
        };
    }
    QList<Delivery> all() const
    {
        QMutexLocker lock(&mutex);
        return items;
    }
    int size() const { return all().size(); }

private:
    mutable QMutex mutex;
    QList<Delivery> items;
};

// A query or job that, when held, waits until released or interrupted (as
// a blocking request ends at its time-out).
struct Gate
{
    std::atomic<bool> hold{false};
    std::atomic<int> entered{0};
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    void pass(const QThread *worker)
    {
        ++entered;
        const int now = ++inside;
        int seen = mostInside;
        while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
        }
        while (hold && !worker->isInterruptionRequested())
            QThread::msleep(1);
        --inside;
    }
};

class FakeInfo : public Rara::LYRoomInfoWorker
{
public:
    FakeInfo(Callback cb, Gate &gate) : LYRoomInfoWorker(std::move(cb)), gate(gate) {}
    ~FakeInfo() override { stopAndJoin(); }

protected:
    QString queryRoom(const QString &room) override
    {
        gate.pass(this);
        return QStringLiteral("figures of ") + room;
    }

private:
    Gate &gate;
};

class FakeLive : public Rara::LYLiveStartWorker
{
public:
    FakeLive(Callback cb, Gate &gate) : LYLiveStartWorker(std::move(cb)), gate(gate) {}
    ~FakeLive() override { stopAndJoin(); }

protected:
    QString runJob(const QStringList &args) override
    {
        gate.pass(this);
        return args.join(QLatin1Char('|'));
    }

private:
    Gate &gate;
};

} // namespace

class TestLYLiveWorkers : public QObject
{
    Q_OBJECT
private slots:
    void roomQueryDeliversOneRecordOnTheWorkerThread()
    {
        Sink sink;
        Gate gate;
        FakeInfo info(sink.callback(), gate);
        info.startQuery(QStringLiteral("A"));
        QTRY_COMPARE(sink.size(), 1);
        QCOMPARE(sink.all().first().text, QStringLiteral("figures of A"));
        QVERIFY(sink.all().first().thread != QThread::currentThread());
        QTRY_VERIFY(info.isFinished());
        info.startQuery(QStringLiteral("B"));
        QTRY_COMPARE(sink.size(), 2);
        QCOMPARE(sink.all().last().text, QStringLiteral("figures of B"));
    }

    void roomQueryWhileOneRunsStartsNoSecond()
    {
        Sink sink;
        Gate gate;
        gate.hold = true;
        FakeInfo info(sink.callback(), gate);
        info.startQuery(QStringLiteral("A"));
        QTRY_COMPARE(gate.entered.load(), 1);
        info.startQuery(QStringLiteral("B"));
        gate.hold = false;
        QTRY_VERIFY(info.isFinished());
        QCOMPARE(sink.size(), 1);
        QCOMPARE(sink.all().first().text, QStringLiteral("figures of A"));
        QCOMPARE(gate.entered.load(), 1);
    }

    void roomWorkerDeletedMidQueryWaitsAndDeliversNothing()
    {
        Sink sink;
        Gate gate;
        gate.hold = true;
        auto *info = new FakeInfo(sink.callback(), gate);
        info->startQuery(QStringLiteral("A"));
        QTRY_COMPARE(gate.entered.load(), 1);
        delete info; // interrupts the query and waits for it
        QCOMPARE(gate.inside.load(), 0);
        QCOMPARE(sink.size(), 0);
    }

    // A start during a running job neither blocks its caller nor overlaps
    // the job: it runs next, with its own arguments.
    void liveStartsRunOneAfterAnother()
    {
        Sink sink;
        Gate gate;
        gate.hold = true;
        FakeLive live(sink.callback(), gate);
        live.startJob({QStringLiteral("c1"), QStringLiteral("s1")});
        QTRY_COMPARE(gate.entered.load(), 1);
        live.startJob({QStringLiteral("c2"), QString()});
        live.startJob({QStringLiteral("c3"), QStringLiteral("s3")});
        QCOMPARE(live.pendingJobs(), 3);
        QCOMPARE(sink.size(), 0);
        gate.hold = false;
        QTRY_COMPARE(sink.size(), 3);
        const auto got = sink.all();
        QCOMPARE(got.at(0).text, QStringLiteral("c1|s1"));
        QCOMPARE(got.at(1).text, QStringLiteral("c2|"));
        QCOMPARE(got.at(2).text, QStringLiteral("c3|s3"));
        for (const Delivery &d : got)
            QVERIFY(d.thread != QThread::currentThread());
        QCOMPARE(gate.mostInside.load(), 1);
        QTRY_COMPARE(live.pendingJobs(), 0);
    }

    // Starts that land while the worker's loop is ending are not lost.
    void liveStartsInQuickSuccessionAllRun()
    {
        Sink sink;
        Gate gate;
        FakeLive live(sink.callback(), gate);
        const int n = 300;
        for (int i = 0; i < n; ++i) {
            live.startJob({QString::number(i)});
            if (i % 7 == 0)
                QThread::yieldCurrentThread();
        }
        QTRY_COMPARE(sink.size(), n);
        const auto got = sink.all();
        for (int i = 0; i < n; ++i)
            QCOMPARE(got.at(i).text, QString::number(i));
        QCOMPARE(gate.mostInside.load(), 1);
    }

    void liveWorkerDeletedMidJobDeliversThatJobOnly()
    {
        Sink sink;
        Gate gate;
        gate.hold = true;
        auto *live = new FakeLive(sink.callback(), gate);
        live->startJob({QStringLiteral("running")});
        live->startJob({QStringLiteral("waiting")});
        QTRY_COMPARE(gate.entered.load(), 1);
        delete live;
        QCOMPARE(sink.size(), 1);
        QCOMPARE(sink.all().first().text, QStringLiteral("running"));
        QCOMPARE(gate.entered.load(), 1);
    }
};

LY_TEST_MAIN_CORE(TestLYLiveWorkers)
#include "tst_LYLiveWorkers.moc"
