#include "LYTcpSocket.h"
#include "LYFakeTcpServer.h"
#include "LYTestMain.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using LYTest::LYFakeTcpServer;
using Rara::LYTcpSocket;

namespace {

// Everything a client's callback was handed, with the thread and time of each call.
class ReadLog
{
public:
    struct Read
    {
        int result = 0;
        QByteArray bytes;
        bool zeroAfter = false; // only meaningful for reads shorter than the buffer
        Qt::HANDLE thread = nullptr;
        qint64 atNs = 0;
    };

    ReadLog() { m_clock.start(); }

    LYTcpSocket::CallBack callback()
    {
        return [this](char *buffer, int result) {
            Read read;
            read.result = result;
            if (result > 0)
                read.bytes = QByteArray(buffer, result);
            if (result >= 0 && result < LYTcpSocket::kReceiveBufferSize)
                read.zeroAfter = buffer[result] == '\0';
            read.thread = QThread::currentThreadId();
            QMutexLocker lock(&m_mutex);
            read.atNs = m_clock.nsecsElapsed();
            m_reads.append(read);
        };
    }

    QVector<Read> reads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_reads;
    }
    int count() const { return reads().size(); }
    QByteArray data() const
    {
        QByteArray all;
        for (const Read &r : reads())
            all += r.bytes;
        return all;
    }
    int zeroReads() const
    {
        int n = 0;
        for (const Read &r : reads())
            n += r.result == 0;
        return n;
    }

private:
    mutable QMutex m_mutex;
    QVector<Read> m_reads;
    QElapsedTimer m_clock;
};

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

quint16 localPortOf(int fd)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0 || sa.sin_family != AF_INET)
        return 0;
    return ntohs(sa.sin_port);
}

// Like QTRY_VERIFY, but checks every millisecond, for loops of many rounds.
bool waitBriefly(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.hasExpired(timeoutMs))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool descriptorOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

class TestLYTcpSocket : public QObject
{
    Q_OBJECT
private slots:
    void readsAreHandedOverAsTheyCame_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QVector<int>>("expectedReads");
        QTest::newRow("one byte") << 1 << QVector<int>{1};
        QTest::newRow("one short of the buffer") << 10239 << QVector<int>{10239};
        QTest::newRow("exactly the buffer") << 10240 << QVector<int>{10240};
        QTest::newRow("one more than the buffer") << 10241 << QVector<int>{10240, 1};
        QTest::newRow("several buffers") << 25000 << QVector<int>{10240, 10240, 4520};
    }

    void readsAreHandedOverAsTheyCame()
    {
        QFETCH(int, size);
        QFETCH(QVector<int>, expectedReads);
        const QByteArray payload = pattern(size);

        LYFakeTcpServer server;
        server.setScript({LYFakeTcpServer::write(payload)});
        QVERIFY(server.listen());

        ReadLog log;
        LYTcpSocket client; // the real poll pause
        client.bindCallBack(log.callback());
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(log.data().size(), size, 10000);
        client.closeServer();

        QVector<int> sizes;
        for (const ReadLog::Read &r : log.reads()) {
            sizes.append(r.result);
            // A shorter read always ends in a zero byte, so text users can rely on it.
            if (r.result < LYTcpSocket::kReceiveBufferSize)
                QVERIFY(r.zeroAfter);
        }
        QCOMPARE(sizes, expectedReads);
        QCOMPARE(log.data(), payload);
    }

    void peerCloseGivesZeroEveryPollUntilClosed()
    {
        LYFakeTcpServer server;
        server.setScript({LYFakeTcpServer::write("hi"), LYFakeTcpServer::wait(150), LYFakeTcpServer::close()});
        QVERIFY(server.listen());

        ReadLog log;
        LYTcpSocket client; // the real poll pause
        client.bindCallBack(log.callback());
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(log.zeroReads() >= 4, 10000);
        client.closeServer();
        const int afterClose = log.count();

        const QVector<ReadLog::Read> reads = log.reads();
        QCOMPARE(reads.first().result, 2);
        QCOMPARE(reads.first().bytes, QByteArray("hi"));
        for (int i = 1; i < reads.size(); ++i) {
            QCOMPARE(reads.at(i).result, 0);
            // One read per poll: the pause comes before every poll.
            if (i > 1)
                QVERIFY2(reads.at(i).atNs - reads.at(i - 1).atNs >= 99 * 1000 * 1000,
                         "two reads within one poll pause");
        }

        // Absence can only be shown by waiting: three poll pauses.
        QTest::qWait(3 * LYTcpSocket::kPollPauseMs + 50);
        QCOMPARE(log.count(), afterClose);
    }

    void reconnectWithinPollPauseLeavesOneReader()
    {
        LYFakeTcpServer server;
        server.setScript(0, {LYFakeTcpServer::write("A1")});
        server.setScript(1, {LYFakeTcpServer::write("B1")});
        QVERIFY(server.listen());

        ReadLog first;
        ReadLog second;
        LYTcpSocket client; // the real poll pause
        client.bindCallBack(first.callback());
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(first.data(), QByteArray("A1"), 10000);

        // The first reader is in its pause now; reconnect long before it ends.
        QElapsedTimer elapsed;
        elapsed.start();
        client.bindCallBack(second.callback());
        client.closeServer();
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QVERIFY(elapsed.elapsed() < LYTcpSocket::kPollPauseMs);
        const int firstCount = first.count();

        // One part per read, so every read shows which thread made it.
        QTRY_COMPARE_WITH_TIMEOUT(second.data(), QByteArray("B1"), 10000);
        server.send("B2", 1);
        QTRY_COMPARE_WITH_TIMEOUT(second.data(), QByteArray("B1B2"), 10000);
        server.send("B3", 1);
        QTRY_COMPARE_WITH_TIMEOUT(second.data(), QByteArray("B1B2B3"), 10000);
        QCOMPARE(first.count(), firstCount);
        QVERIFY(server.waitForClosed(0));

        // Two live readers would share the reads between two threads.
        const Qt::HANDLE reader = second.reads().first().thread;
        for (const ReadLog::Read &r : second.reads()) {
            QVERIFY(r.result > 0);
            QCOMPARE(r.thread, reader);
        }
        QCOMPARE(second.count(), 3);
        client.closeServer();
    }

    void noCallbackAfterCloseReturns_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("closeServer") << false;
        QTest::newRow("destructor") << true;
    }

    void noCallbackAfterCloseReturns()
    {
        QFETCH(bool, destroy);

        // The server closes at once, so each reader calls back with 0 at every
        // (shortened) poll: a callback is nearly always running or due.
        LYFakeTcpServer server;
        server.setScript({LYFakeTcpServer::close()});
        QVERIFY(server.listen());

        struct Probe
        {
            std::atomic<int> calls{0};
            std::atomic<int> active{0};
            std::atomic<bool> closed{false};
            std::atomic<int> late{0};
        };

        const int rounds = 150;
        QVector<std::shared_ptr<Probe>> probes;
        int stillInside = 0;
        for (int i = 0; i < rounds; ++i) {
            auto probe = std::make_shared<Probe>();
            probes.append(probe);
            auto client = std::make_unique<LYTcpSocket>(1);
            client->bindCallBack([probe](char *, int) {
                ++probe->active;
                if (probe->closed)
                    ++probe->late;
                ++probe->calls;
                // Widens the window in which a close meets a running callback.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                --probe->active;
            });
            QCOMPARE(client->connectServer(LYFakeTcpServer::host(), server.port()), 0);
            const int wanted = 2 + i % 3;
            QVERIFY(waitBriefly([&] { return probe->calls >= wanted; }));
            if (destroy)
                client.reset();
            else
                client->closeServer();
            probe->closed = true;
            stillInside += probe->active.load();
        }
        // Old readers that were between polls have had many chances to call again.
        QTest::qWait(50);
        int lateCalls = 0;
        for (const auto &probe : qAsConst(probes))
            lateCalls += probe->late.load();
        QCOMPARE(stillInside, 0);
        QCOMPARE(lateCalls, 0);
    }

    void closeFromInsideCallbackStopsAfterIt()
    {
        LYFakeTcpServer server;
        server.setScript({LYFakeTcpServer::write("one")});
        QVERIFY(server.listen());

        LYTcpSocket client(5);
        std::atomic<int> calls{0};
        std::atomic<bool> returned{false};
        client.bindCallBack([&](char *, int) {
            ++calls;
            client.closeServer(); // must not wait for this very callback
            returned = true;
        });
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 5000);
        QVERIFY(server.waitForClosed(0));
        QTest::qWait(50); // ten shortened polls
        QCOMPARE(calls.load(), 1);

        // The client is idle again and connects afresh.
        ReadLog log;
        client.bindCallBack(log.callback());
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(log.data(), QByteArray("one"), 5000);
        client.closeServer();
    }

    void connectFailures_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<bool>("nullHost");
        QTest::addColumn<int>("port"); // 0: a port that was just closed
        QTest::newRow("closed port") << QByteArray("127.0.0.1") << false << 0;
        QTest::newRow("empty host") << QByteArray("") << false << 0;
        QTest::newRow("unresolvable host") << QByteArray("no such host") << false << 0;
        QTest::newRow("null host") << QByteArray() << true << 0;
        QTest::newRow("port zero") << QByteArray("127.0.0.1") << false << -1;
        QTest::newRow("port beyond 16 bits") << QByteArray("127.0.0.1") << false << 65536 + 80;
    }

    void connectFailures()
    {
        QFETCH(QByteArray, host);
        QFETCH(bool, nullHost);
        QFETCH(int, port);
        if (port == 0) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        } else if (port == -1) {
            port = 0;
        }

        ReadLog log;
        LYTcpSocket client(5);
        client.bindCallBack(log.callback());
        QCOMPARE(client.connectServer(nullHost ? nullptr : host.constData(), port), -1);
        // Nothing was connected, so nothing can be sent.
        QCOMPARE(client.selectSend("x", 1), -1);
        client.closeServer();
        QCOMPARE(client.selectSend("x", 1), -1);
        QTest::qWait(50); // ten shortened polls: no reader was started
        QCOMPARE(log.count(), 0);
    }

    void sendGoesOutAsOneCall_data()
    {
        QTest::addColumn<bool>("nullData");
        QTest::addColumn<int>("len");
        QTest::addColumn<int>("expected");
        QTest::newRow("whole message") << false << 5 << 5;
        QTest::newRow("part of the buffer") << false << 3 << 3;
        QTest::newRow("null data") << true << 5 << -1;
        QTest::newRow("zero length") << false << 0 << -1;
        QTest::newRow("negative length") << false << -1 << -1;
    }

    void sendGoesOutAsOneCall()
    {
        QFETCH(bool, nullData);
        QFETCH(int, len);
        QFETCH(int, expected);

        LYFakeTcpServer server;
        // Answers every chunk, so sending and receiving run side by side.
        server.setHandler([](int, const QByteArray &chunk) { return "re:" + chunk; });
        QVERIFY(server.listen());

        ReadLog log;
        LYTcpSocket client(5);
        QCOMPARE(client.selectSend("early", 5), -1); // before any connection
        client.bindCallBack(log.callback());
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);

        QCOMPARE(client.selectSend(nullData ? nullptr : "hello", len), expected);
        // A marker after it shows what the server got, and that nothing came before.
        QCOMPARE(client.selectSend("|end", 4), 4);
        const QByteArray sent = expected > 0 ? QByteArray("hello", expected) : QByteArray();
        QVERIFY(server.waitForReceived([](const QByteArray &all) { return all.endsWith("|end"); }));
        QCOMPARE(server.received(), sent + "|end");
        QTRY_VERIFY_WITH_TIMEOUT(log.data().endsWith("|end"), 5000);
        QVERIFY(log.data().startsWith("re:" + sent));

        client.closeServer();
        QCOMPARE(client.selectSend("late", 4), -1);
        QVERIFY(server.waitForClosed(0));
        QCOMPARE(server.received(), sent + "|end");
    }

    void unusualDescriptorNumbers_data()
    {
        QTest::addColumn<bool>("zero");
        QTest::newRow("descriptor 0") << true;
        QTest::newRow("descriptor above 1024") << false;
    }

    // The socket gets the lowest free number; arrange for it to be 0 or above
    // the 1024 that select() could handle.
    void unusualDescriptorNumbers()
    {
        QFETCH(bool, zero);

        LYFakeTcpServer server;
        server.setHandler([](int, const QByteArray &chunk) { return "re:" + chunk; });
        QVERIFY(server.listen());

        rlimit previous{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &previous) == 0);
        QVector<int> fillers;
        int savedStdin = -1;
        int target = 0;
        auto restore = qScopeGuard([&] {
            for (int fd : qAsConst(fillers))
                ::close(fd);
            if (savedStdin >= 0) {
                ::dup2(savedStdin, 0);
                ::close(savedStdin);
            }
            ::setrlimit(RLIMIT_NOFILE, &previous);
        });

        if (zero) {
            savedStdin = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
            if (savedStdin >= 0)
                ::close(0);
            target = 0;
        } else {
            const rlim_t wanted = 1100;
            if (previous.rlim_cur < wanted) {
                if (previous.rlim_max != RLIM_INFINITY && previous.rlim_max < wanted)
                    QSKIP("the open-file limit cannot be raised above 1024");
                rlimit raised = previous;
                raised.rlim_cur = wanted;
                if (::setrlimit(RLIMIT_NOFILE, &raised) != 0)
                    QSKIP("the open-file limit cannot be raised above 1024");
            }
            int fd = -1;
            while ((fd = ::fcntl(2, F_DUPFD_CLOEXEC, 0)) >= 0 && fd <= 1024)
                fillers.append(fd);
            QVERIFY2(fd > 1024, "could not fill the descriptors below 1025");
            ::close(fd); // now the lowest free number
            target = fd;
        }
        QVERIFY(!descriptorOpen(target));

        ReadLog log;
        LYTcpSocket client; // the real poll pause
        client.bindCallBack(log.callback());
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QVERIFY(server.waitForConnections(1));
        QCOMPARE(localPortOf(target), server.peerPort(0));

        QCOMPARE(client.selectSend("ping", 4), 4);
        QVERIFY(server.waitForBytes(4));
        QCOMPARE(server.received(), QByteArray("ping"));
        QTRY_COMPARE_WITH_TIMEOUT(log.data(), QByteArray("re:ping"), 5000);

        client.closeServer();
        QVERIFY(server.waitForClosed(0));
        // The reader lets go of the number promptly; only then may it be reused.
        QTRY_VERIFY_WITH_TIMEOUT(!descriptorOpen(target), 5000);
    }
};

LY_TEST_MAIN_CORE(TestLYTcpSocket)
#include "tst_LYTcpSocket.moc"
