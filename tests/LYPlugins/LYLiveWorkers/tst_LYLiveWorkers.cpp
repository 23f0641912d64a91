#include "LYCallWatch.h"
#include "LYCurlSimple.h"
#include "LYFakeHttpServer.h"
#include "LYLiveStartWorker.h"
#include "LYRoomInfoWorker.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QTimer>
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

// A live start whose job runs what the test gives it.
class JobLive : public Rara::LYLiveStartWorker
{
public:
    using Job = std::function<QString()>;
    JobLive(Callback cb, Job job) : LYLiveStartWorker(std::move(cb)), m_job(std::move(job)) {}
    ~JobLive() override { stopAndJoin(); }

protected:
    QString runJob(const QStringList &) override { return m_job(); }

private:
    Job m_job;
};

// A live start whose job asks the owner (the host's thread) for a choice,
// as a platform shows its channel dialog in the middle of a start.
class AskingLive : public Rara::LYLiveStartWorker
{
public:
    using Ask = std::function<QString()>;
    AskingLive(Callback cb, Ask ask) : LYLiveStartWorker(std::move(cb)), m_ask(std::move(ask)) {}
    ~AskingLive() override { stopAndJoin(); }

protected:
    QString runJob(const QStringList &args) override
    {
        return args.value(0) + QLatin1Char(':') + askOwner(m_ask, QStringLiteral("closed"));
    }

private:
    Ask m_ask;
};

// The owner's side of a question: runs an event loop of its own, as a
// modal dialog does, until told to answer.
struct ModalAnswer
{
    QEventLoop *loop = nullptr;
    std::atomic<int> asked{0};
    QThread *askedOn = nullptr;
    std::function<void()> whileOpen; // runs once inside the loop
    QString run()
    {
        ++asked;
        askedOn = QThread::currentThread();
        QEventLoop modal;
        loop = &modal;
        if (whileOpen) {
            QTimer::singleShot(0, &modal, whileOpen);
            whileOpen = nullptr;
        } else {
            QTimer::singleShot(0, &modal, [&modal] { modal.quit(); });
        }
        modal.exec();
        loop = nullptr;
        return QStringLiteral("choice");
    }
    void answer()
    {
        if (loop)
            loop->quit();
    }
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

    // A query asked for while one runs waits its turn and is answered for
    // its own room; asking again for a room already waiting adds nothing.
    void roomQueryWhileOneRunsRunsNextForItsOwnRoom()
    {
        Sink sink;
        Gate gate;
        gate.hold = true;
        FakeInfo info(sink.callback(), gate);
        QMutex mutex;
        QList<QPair<QString, QString>> answers;
        info.setRoomCallback([&](QString room, QString figures) {
            QMutexLocker lock(&mutex);
            answers.append({room, figures});
        });
        info.startQuery(QStringLiteral("A"));
        QTRY_COMPARE(gate.entered.load(), 1);
        info.startQuery(QStringLiteral("B"));
        info.startQuery(QStringLiteral("B"));
        QCOMPARE(info.pendingJobs(), 2);
        gate.hold = false;
        QTRY_COMPARE(info.pendingJobs(), 0);
        QMutexLocker lock(&mutex);
        QCOMPARE(answers, (QList<QPair<QString, QString>>{{QStringLiteral("A"), QStringLiteral("figures of A")},
                                                          {QStringLiteral("B"), QStringLiteral("figures of B")}}));
        QCOMPARE(sink.size(), 0); // the room callback takes the callback's place
        QCOMPARE(gate.mostInside.load(), 1);
    }

    void roomWorkerDeletedMidQueryWaitsAndDeliversNothing()
    {
        Sink sink;
        Gate gate;
        gate.hold = true;
        auto *info = new FakeInfo(sink.callback(), gate);
        info->startQuery(QStringLiteral("A"));
        info->startQuery(QStringLiteral("B"));
        QTRY_COMPARE(gate.entered.load(), 1);
        delete info; // interrupts the query and waits for it
        QCOMPARE(gate.inside.load(), 0);
        QCOMPARE(gate.entered.load(), 1);
        QCOMPARE(sink.size(), 0);
    }

    // Deleting a worker ends the blocking request or the pause its job is
    // in, wherever the job made its client: the delete returns while the
    // request would still stall, or the pause still run.
    void deleteEndsTheJobsRequestOrPause_data()
    {
        QTest::addColumn<bool>("request");
        QTest::newRow("request") << true;
        QTest::newRow("pause") << false;
    }
    void deleteEndsTheJobsRequestOrPause()
    {
        QFETCH(bool, request);
        // The request's time-out, and the pause, end by themselves only after
        // the watch's limit.
        LYTest::LYTempAppData appData;
        appData.writeServices({}, {{QStringLiteral("http.totalTimeoutMs"), LYTest::LYCallWatch::kOutlastsMs}});
        LYTest::LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(LYTest::LYHttpAnswer::stall());
        std::atomic<bool> waiting{false};
        const QString url = server.urlText();
        Sink sink;
        auto *live = new JobLive(sink.callback(), [&] {
            waiting = true;
            if (!request)
                return Rara::LYJobThread::pause(LYTest::LYCallWatch::kOutlastsMs) ? QStringLiteral("paused")
                                                                                  : QStringLiteral("pause ended");
            LYCurlSimple curl;
            curl.GetSimple(url, std::string(), nullptr);
            return QStringLiteral("code %1").arg(int(curl.lastError()));
        });
        live->startJob({});
        QTRY_VERIFY(waiting.load());
        if (request)
            QTRY_COMPARE(server.requestCount(), 1);
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { delete live; }, [&] { server.closeConnections(); }),
                 "the delete waited for the job's request or pause");
        QCOMPARE(sink.size(), 1);
        QCOMPARE(sink.all().first().text, request ? QStringLiteral("code %1").arg(int(CURLE_ABORTED_BY_CALLBACK))
                                                  : QStringLiteral("pause ended"));
    }

    // Off a job thread a pause is a plain sleep, and a request there has no
    // job to be stopped with.
    void pauseOffAJobThreadSleepsItsTime()
    {
        QElapsedTimer t;
        t.start();
        QVERIFY(Rara::LYJobThread::pause(50));
        QVERIFY(t.elapsed() >= 45);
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

    // The job waits for the owner's answer, given on the owner's thread; a
    // start asked for meanwhile (from inside the owner's modal loop) queues
    // instead of blocking, and runs after.
    void jobAsksTheOwnerAndFurtherStartsQueue()
    {
        Sink sink;
        ModalAnswer owner;
        AskingLive live(sink.callback(), [&owner] { return owner.run(); });
        bool startReturned = false;
        owner.whileOpen = [&] {
            live.startJob({QStringLiteral("second")});
            startReturned = true;
            owner.answer();
        };
        live.startJob({QStringLiteral("first")});
        QTRY_COMPARE(sink.size(), 2);
        QVERIFY(startReturned);
        QCOMPARE(owner.askedOn, QThread::currentThread());
        QCOMPARE(sink.all().at(0).text, QStringLiteral("first:choice"));
        QCOMPARE(sink.all().at(1).text, QStringLiteral("second:choice"));
        QVERIFY(sink.all().at(0).thread != QThread::currentThread());
    }

    // Deleting the worker while the owner still shows the dialog: the job's
    // wait ends as if the dialog had been closed, the delete returns, and
    // the dialog closing later reaches nothing of the worker.
    void deletingTheWorkerEndsTheWaitAsIfClosed()
    {
        Sink sink;
        ModalAnswer owner;
        auto *live = new AskingLive(sink.callback(), [&owner] { return owner.run(); });
        bool deleted = false;
        owner.whileOpen = [&] {
            delete live;
            deleted = true;
            QTimer::singleShot(50, [&owner] { owner.answer(); });
        };
        live->startJob({QStringLiteral("start")});
        QTRY_VERIFY(deleted);
        QCOMPARE(sink.size(), 1);
        QCOMPARE(sink.all().first().text, QStringLiteral("start:closed"));
        QTRY_VERIFY(!owner.loop);
        QCOMPARE(owner.asked.load(), 1);
    }
};

LY_TEST_MAIN_CORE(TestLYLiveWorkers)
#include "tst_LYLiveWorkers.moc"
