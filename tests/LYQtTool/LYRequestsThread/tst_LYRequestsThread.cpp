/*
 * Tests LYRequestsThread, a queue that sends HTTP messages one after another on its own thread,
 * against local servers. A test builds a message, lets a Recorder attach callbacks to it, adds it
 * to the queue and waits until the expected number of results is in. It then compares what the
 * callbacks saw with what the server received. The callbacks run on the worker thread, so the
 * Recorder guards its data with a lock and is declared before the queue, whose destruction ends
 * the worker first.
 */
#include "LYBodyLimitServer.h"
#include "LYFakeHttpServer.h"
#include "LYRefusedPort.h"
#include "LYRequestsThread.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>

#include <memory>
#include <thread>

using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// What the callbacks of one message saw, collected from the worker thread.
struct Seen
{
    QString name;
    // Calls are counted rather than flagged, so a callback that runs twice is noticed as well as
    // one that never runs.
    int textCalls = 0;
    QString text;
    int resultCalls = 0;
    bool ok = false;
    QString resultText;
    QThread *thread = nullptr;
    // Time on the Recorder's clock when the text callback ran; the result callback leaves it
    // alone.
    qint64 atMs = 0;
};

// Keeps one Seen per message name and the order in which results came in. The callbacks it hands
// out point back to it, so it must outlive any queue that may still call them.
class Recorder
{
public:
    Recorder() { m_clock.start(); }

    // msg's callbacks record into the entry named name.
    HttpMsg watch(HttpMsg msg, const QString &name)
    {
        // Replaces whatever callback the message had; a test that needs more in it wraps this one
        // afterwards.
        msg.callback = [this, name](QString text) {
            QMutexLocker l(&m_lock);
            Seen &s = entry(name);
            ++s.textCalls;
            s.text = text;
            s.thread = QThread::currentThread();
            s.atMs = m_clock.elapsed();
        };
        msg.onResult = [this, name](bool ok, QString text) {
            QMutexLocker l(&m_lock);
            Seen &s = entry(name);
            ++s.resultCalls;
            s.ok = ok;
            s.resultText = text;
            // Only the result callback adds to the order, so count() tells how many messages have
            // reported a result. Tests wait for that and then read the text too, which relies on
            // the text callback having run before.
            m_order.append(name);
        };
        return msg;
    }

    QStringList order() const
    {
        QMutexLocker l(&m_lock);
        return m_order;
    }
    // order() takes the lock and returns a copy, so this must not be called with m_lock held: the
    // mutex is not recursive.
    int count() const { return order().size(); }
    // Returns a copy that the worker can no longer change. An unknown name gives an entry with
    // zero counts, which is how a test sees that nothing was called.
    Seen get(const QString &name) const
    {
        QMutexLocker l(&m_lock);
        for (const Seen &s : m_seen) {
            if (s.name == name)
                return s;
        }
        return Seen();
    }
    qint64 now() const { return m_clock.elapsed(); }

private:
    // The caller must hold m_lock and use the reference only under it, because a later append may
    // move the entries.
    Seen &entry(const QString &name)
    {
        for (Seen &s : m_seen) {
            if (s.name == name)
                return s;
        }
        Seen fresh;
        fresh.name = name;
        m_seen.append(fresh);
        return m_seen.last();
    }

    mutable QMutex m_lock;
    QList<Seen> m_seen;
    QStringList m_order;
    QElapsedTimer m_clock;
};

// Leaves both callbacks unset; watch() adds them where a test wants to observe the message.
HttpMsg message(const QString &url, int method, const QString &data = QString(), const QString &cookie = QString())
{
    HttpMsg m;
    m.url = url;
    m.method = method;
    m.data = data;
    m.cookie = cookie;
    return m;
}

} // namespace

class TestLYRequestsThread : public QObject
{
    Q_OBJECT

private slots:
    void servesInQueueOrderOnTheWorkerWithThePause();
    void sendsMethodCookieAndBody_data();
    void sendsMethodCookieAndBody();
    void reportsFailureAsFailure_data();
    void reportsFailureAsFailure();
    void bodyPastTheLimitIsAFailure_data();
    void bodyPastTheLimitIsAFailure();
    void otherMethodSendsNothingAndCallsNothing();
    void messageWithoutCallbacksIsStillSent();
    void messageAddedAsTheWorkerEndsIsSent();
    void messageAddedFromACallbackJoinsTheRunningWorker();
    void destructionDropsWaitingMessagesAndJoins();
};

void TestLYRequestsThread::servesInQueueOrderOnTheWorkerWithThePause()
{
    LYFakeHttpServer server;
    QVERIFY(server.listen());
    Recorder rec;
    QMutex arrivalsLock;
    QList<QPair<QString, qint64>> arrivals;
    server.setHandler([&](const LYHttpRequest &r) {
        QMutexLocker l(&arrivalsLock);
        // Arrivals are timed with the Recorder's clock, so they can be compared directly with the
        // times taken in the callbacks.
        arrivals.append({r.path, rec.now()});
        return LYHttpAnswer::make(200, "answer " + r.path.toUtf8());
    });

    LYRequestsThread queue; // the real 200 ms pause
    const QStringList names = {"a", "b", "c"};
    // Path, body and answer all carry the message's name, so a mix-up between messages would show:
    // "a" posts "x=a" to "/a" and gets "answer /a".
    for (const QString &n : names)
        queue.addMessage(rec.watch(message(server.urlText("/" + n), HttpMsg::Post, "x=" + n), n));

    QTRY_COMPARE_WITH_TIMEOUT(rec.count(), 3, 15000);
    QCOMPARE(rec.order(), names);
    QCOMPARE(server.requestCount(), 3);
    for (int i = 0; i < names.size(); ++i) {
        const Seen s = rec.get(names[i]);
        QCOMPARE(s.textCalls, 1);
        QCOMPARE(s.resultCalls, 1);
        QVERIFY(s.ok);
        QCOMPARE(s.text, "answer /" + names[i]);
        // The queue object is itself the QThread, so callbacks must report it as their current
        // thread.
        QCOMPARE(s.thread, static_cast<QThread *>(&queue));
        QCOMPARE(server.requests().at(i).path, "/" + names[i]);
        QCOMPARE(server.requests().at(i).body, ("x=" + names[i]).toUtf8());
    }
    // Each request starts at least the pause after the previous one ended.
    QMutexLocker l(&arrivalsLock);
    // Compares the arrival of request i with the callback of request i - 1. The 5 ms of slack
    // absorbs timer rounding: with a pause of 200 ms a gap of 195 passes and 194 fails.
    for (int i = 1; i < names.size(); ++i)
        QVERIFY2(arrivals.at(i).second - rec.get(names[i - 1]).atMs >= LYRequestsThread::kPauseMs - 5,
                 qPrintable(QString::number(arrivals.at(i).second - rec.get(names[i - 1]).atMs)));
    QTRY_VERIFY_WITH_TIMEOUT(queue.isFinished(), 5000); // idle once the queue is empty
}

void TestLYRequestsThread::sendsMethodCookieAndBody_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("cookie");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QByteArray>("wantMethod");
    QTest::addColumn<QByteArray>("wantBody");

    // The body column is filled although the method is GET, to show that it is not sent. The
    // cookie holds a non-ASCII character, which must travel as UTF-8.
    QTest::newRow("GET with cookie, body ignored") << int(HttpMsg::Get) << "sid=1; u=\xe4\xb8\xad" << "ignored"
                                                   << QByteArray("GET") << QByteArray();
    QTest::newRow("GET without cookie") << int(HttpMsg::Get) << "" << "" << QByteArray("GET") << QByteArray();
    QTest::newRow("POST with cookie and UTF-8 body")
        << int(HttpMsg::Post) << "sid=2" << QString::fromUtf8("{\"k\":\"\xe7\xa4\xbc\"}") << QByteArray("POST")
        << QByteArray("{\"k\":\"\xe7\xa4\xbc\"}");
    QTest::newRow("POST without cookie") << int(HttpMsg::Post) << "" << "a=b&c=d" << QByteArray("POST")
                                         << QByteArray("a=b&c=d");
}

void TestLYRequestsThread::sendsMethodCookieAndBody()
{
    QFETCH(int, method);
    QFETCH(QString, cookie);
    QFETCH(QString, data);
    QFETCH(QByteArray, wantMethod);
    QFETCH(QByteArray, wantBody);

    LYFakeHttpServer server;
    QVERIFY(server.listen());
    // The answer starts with a three-byte UTF-8 character, so the text matches only if the body is
    // decoded as UTF-8.
    server.setDefaultAnswer(LYHttpAnswer::make(200, "\xe5\xa5\xbd ok"));
    Recorder rec;
    LYRequestsThread queue;
    // A single message needs no spacing, so the pause is switched off.
    queue.setPauseMs(0);
    queue.addMessage(rec.watch(message(server.urlText("/p?q=1"), method, data, cookie), "m"));

    QTRY_COMPARE_WITH_TIMEOUT(rec.count(), 1, 10000);
    QCOMPARE(rec.get("m").text, QString::fromUtf8("\xe5\xa5\xbd ok"));
    const LYHttpRequest r = server.lastRequest();
    QCOMPARE(r.method, wantMethod);
    QCOMPARE(r.path, QStringLiteral("/p"));
    QCOMPARE(r.query, QStringLiteral("q=1"));
    QCOMPARE(r.body, wantBody);
    // Without a cookie the header must be absent altogether, not present with an empty value.
    if (cookie.isEmpty())
        QVERIFY(!r.hasHeader("Cookie"));
    else
        QCOMPARE(r.header("Cookie"), cookie.toUtf8());
}

void TestLYRequestsThread::reportsFailureAsFailure_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("target"); // 0 nothing listening, 1 server stalls, 2 server closes
    // Crosses both methods with the three failures, which gives six rows.
    for (int method : {int(HttpMsg::Get), int(HttpMsg::Post)}) {
        const char *m = method == HttpMsg::Get ? "GET" : "POST";
        QTest::newRow(qPrintable(QString("%1 refused").arg(m))) << method << 0;
        QTest::newRow(qPrintable(QString("%1 timed out").arg(m))) << method << 1;
        QTest::newRow(qPrintable(QString("%1 closed without answer").arg(m))) << method << 2;
    }
}

void TestLYRequestsThread::reportsFailureAsFailure()
{
    QFETCH(int, method);
    QFETCH(int, target);

    LYTest::LYTempAppData appData;
    // Shortens the total timeout to 400 ms, so the stalled rows fail well within the 10 seconds
    // allowed below.
    appData.writeServices({}, {{QStringLiteral("http.totalTimeoutMs"), 400}});
    LYFakeHttpServer server;
    QVERIFY(server.listen());
    // The refused rows also get the closing answer, but they never use this server: their URL
    // points to the other port.
    server.setDefaultAnswer(target == 1 ? LYHttpAnswer::stall() : LYHttpAnswer::close());
    const LYTest::LYRefusedPort refused;
    QVERIFY(refused.port());
    const QString url = target == 0 ? QStringLiteral("http://127.0.0.1:%1/x").arg(refused.port()) : server.urlText("/x");

    Recorder rec;
    LYRequestsThread queue;
    queue.setPauseMs(0);
    queue.addMessage(rec.watch(message(url, method, "k=v"), "m"));

    QTRY_COMPARE_WITH_TIMEOUT(rec.count(), 1, 10000);
    const Seen s = rec.get("m");
    // On failure the text callback still runs once, with an empty text, so a caller waiting for it
    // is not left hanging. The reason goes to the result callback.
    QCOMPARE(s.textCalls, 1);
    QVERIFY2(s.text.isEmpty(), qPrintable(s.text)); // never an error message as if it were a body
    QCOMPARE(s.resultCalls, 1);
    QVERIFY(!s.ok);
    QVERIFY(!s.resultText.isEmpty());
}

void TestLYRequestsThread::bodyPastTheLimitIsAFailure_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("ok");
    for (int method : {int(HttpMsg::Get), int(HttpMsg::Post)}) {
        const char *m = method == HttpMsg::Get ? "GET" : "POST";
        // The lengths lie one byte on either side of the 1000-byte limit set below, so 999 must
        // arrive whole and 1001 must fail.
        QTest::newRow(qPrintable(QString("%1 just under").arg(m))) << method << 999 << true;
        QTest::newRow(qPrintable(QString("%1 just over").arg(m))) << method << 1001 << false;
    }
}

void TestLYRequestsThread::bodyPastTheLimitIsAFailure()
{
    QFETCH(int, method);
    QFETCH(int, length);
    QFETCH(bool, ok);

    const LYTest::LYBodyLimitServer server(1000, length, false);
    QVERIFY(server.isListening());

    Recorder rec;
    LYRequestsThread queue;
    queue.setPauseMs(0);
    queue.addMessage(rec.watch(message(server.urlText("/big"), method, "k=v"), "m"));

    QTRY_COMPARE_WITH_TIMEOUT(rec.count(), 1, 10000);
    const Seen s = rec.get("m");
    QCOMPARE(s.textCalls, 1);
    // Past the limit not even the part already received is handed over.
    QCOMPARE(s.text, ok ? QString::fromLatin1(server.body()) : QString());
    QCOMPARE(s.resultCalls, 1);
    QCOMPARE(s.ok, ok);
    // The failure text must name the setting, so that a reader knows which limit was hit.
    if (!ok)
        QVERIFY2(s.resultText.contains(QLatin1String("http.maxBodyBytes")), qPrintable(s.resultText));
}

void TestLYRequestsThread::otherMethodSendsNothingAndCallsNothing()
{
    LYFakeHttpServer server;
    QVERIFY(server.listen());
    server.setDefaultAnswer(LYHttpAnswer::make(200, "fine"));
    Recorder rec;
    LYRequestsThread queue;
    queue.setPauseMs(0);
    // 2 is neither Get nor Post. This message goes first, so once "after" has reported, the queue
    // has already passed it.
    queue.addMessage(rec.watch(message(server.urlText("/odd"), 2, "k=v"), "odd"));
    queue.addMessage(rec.watch(message(server.urlText("/after"), HttpMsg::Get), "after"));

    QTRY_COMPARE_WITH_TIMEOUT(rec.count(), 1, 10000);
    // The list shows that the odd message had no result callback either, and that it did not stop
    // the queue.
    QCOMPARE(rec.order(), QStringList{"after"});
    QCOMPARE(rec.get("odd").textCalls, 0);
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.lastRequest().path, QStringLiteral("/after"));
}

void TestLYRequestsThread::messageWithoutCallbacksIsStillSent()
{
    LYFakeHttpServer server;
    QVERIFY(server.listen());
    server.setDefaultAnswer(LYHttpAnswer::make(200, "fine"));
    LYRequestsThread queue;
    queue.setPauseMs(0);
    // With no callbacks there is nothing to record, so the requests are counted at the server.
    // Both methods are sent because each must cope with unset callbacks.
    queue.addMessage(message(server.urlText("/silent"), HttpMsg::Post, "k=v"));
    queue.addMessage(message(server.urlText("/silent-get"), HttpMsg::Get));
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 2, 10000);
    // The worker must also come to its normal end after messages that had nobody to call.
    QTRY_VERIFY_WITH_TIMEOUT(queue.isFinished(), 5000);
}

void TestLYRequestsThread::messageAddedAsTheWorkerEndsIsSent()
{
    // Another thread adds the next message the moment the last callback has
    // run, which is when the worker decides to end; none may be stranded.
    LYFakeHttpServer server;
    QVERIFY(server.listen());
    server.setDefaultAnswer(LYHttpAnswer::make(200, "fine"));
    LYRequestsThread queue;
    queue.setPauseMs(0);
    // Many rounds, because the overlap being tested depends on timing and a single try would
    // seldom hit it.
    const int rounds = 150;
    QSemaphore done;
    int served = 0;
    std::thread adder([&] {
        for (int i = 0; i < rounds; ++i) {
            HttpMsg m = message(server.urlText("/r"), HttpMsg::Get);
            m.callback = [&done](QString) { done.release(); };
            queue.addMessage(m);
            // A stranded message never releases the semaphore. The wait then ends after 10
            // seconds, the thread stops early and served stays below rounds.
            if (!done.tryAcquire(1, 10000))
                return;
            ++served;
            // Sweep the next add across the worker's last steps.
            std::this_thread::sleep_for(std::chrono::microseconds(i % 60));
        }
    });
    // Joining first makes the plain int safe to read here, and the thread uses locals of this
    // function by reference.
    adder.join();
    QCOMPARE(served, rounds);
    QCOMPARE(server.requestCount(), rounds);
}

void TestLYRequestsThread::messageAddedFromACallbackJoinsTheRunningWorker()
{
    LYFakeHttpServer server;
    QVERIFY(server.listen());
    server.setDefaultAnswer(LYHttpAnswer::make(200, "fine"));
    Recorder rec;
    LYRequestsThread queue;
    queue.setPauseMs(0);
    HttpMsg first = rec.watch(message(server.urlText("/first"), HttpMsg::Get), "first");
    // Keeps the recording callback, which the next assignment overwrites, so that the wrapper can
    // still call it.
    const auto record = first.callback;
    first.callback = [&, record](QString text) {
        record(text);
        // Runs on the worker thread while it is still serving "first", so addMessage() must not
        // wait for the worker. The Recorder's lock has already been released by then.
        queue.addMessage(rec.watch(message(server.urlText("/second"), HttpMsg::Get), "second"));
    };
    queue.addMessage(first);

    QTRY_COMPARE_WITH_TIMEOUT(rec.count(), 2, 10000);
    QCOMPARE(rec.order(), (QStringList{"first", "second"}));
    // The second message is served by the same thread object, although it was added from inside
    // that thread.
    QCOMPARE(rec.get("second").thread, static_cast<QThread *>(&queue));
}

void TestLYRequestsThread::destructionDropsWaitingMessagesAndJoins()
{
    LYTest::LYTempAppData appData;
    // The stalled transfer ends after 500 ms, which bounds how long the queue's destructor has to
    // wait.
    appData.writeServices({}, {{QStringLiteral("http.totalTimeoutMs"), 500}});
    LYFakeHttpServer server;
    QVERIFY(server.listen());
    server.setAnswer(QStringLiteral("/slow"), LYHttpAnswer::stall());
    server.setDefaultAnswer(LYHttpAnswer::make(200, "fine"));

    auto rec = std::make_shared<Recorder>();
    // On the heap so that the test can destroy the queue midway and still look at the Recorder and
    // the server.
    auto queue = std::make_unique<LYRequestsThread>();
    queue->addMessage(rec->watch(message(server.urlText("/slow"), HttpMsg::Get), "slow"));
    queue->addMessage(rec->watch(message(server.urlText("/later"), HttpMsg::Get), "later"));
    // Without this wait the queue might be destroyed before "/slow" was sent, and no result would
    // be recorded at all.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, 10000); // the slow one is in progress

    queue.reset(); // returns once the transfer in progress has ended
    // Checked without polling: the slow message must have reported its failure before the
    // destructor returned, and the waiting one must not appear.
    QCOMPARE(rec->order(), QStringList{"slow"});
    QVERIFY(!rec->get("slow").ok);
    // Gives a request sent by mistake after the destruction time to reach the server before the
    // count is checked.
    QTest::qWait(100);
    QCOMPARE(server.requestCount(), 1);
}

LY_TEST_MAIN_CORE(TestLYRequestsThread)
#include "tst_LYRequestsThread.moc"
