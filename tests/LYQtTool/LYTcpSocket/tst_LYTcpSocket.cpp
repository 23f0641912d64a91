#include "LYTcpSocket.h"
#include "LYCallWatch.h"
#include "LYFakeTcpServer.h"
#include "LYLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <limits>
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

// Threads of this process. Ended threads may linger in the list for a moment,
// so comparisons allow fewer, never more.
int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Counts the ends of the threads that called note(): a thread-local's
// destructor runs as its thread ends, before a join of it returns. Each end
// takes a moment, so a call that does not wait for it returns first.
class ThreadEnds
{
public:
    void note()
    {
        struct Watch
        {
            std::shared_ptr<std::atomic<int>> ended;
            ~Watch()
            {
                if (!ended)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ++*ended;
            }
        };
        thread_local Watch watch;
        watch.ended = m_ended;
    }
    int ended() const { return m_ended->load(); }

private:
    // Shared, as a thread left running may end after this object.
    std::shared_ptr<std::atomic<int>> m_ended = std::make_shared<std::atomic<int>>(0);
};

// A loopback listener driven by hand: it accepts and reads only when told,
// which the scripted fake server never does.
class RawListener
{
public:
    explicit RawListener(int backlog, int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        if (receiveBuffer > 0) // inherited by accepted sockets
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 && ::listen(m_fd, backlog) == 0)
            m_port = localPortOf(m_fd);
    }
    ~RawListener()
    {
        for (int fd : qAsConst(m_others))
            ::close(fd);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawListener(const RawListener &) = delete;
    RawListener &operator=(const RawListener &) = delete;

    quint16 port() const { return m_port; }

    // Closes an accepted connection: with reset, abortively.
    void close(int fd, bool reset)
    {
        if (reset) {
            const linger abortive{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        m_others.removeAll(fd);
        ::close(fd);
    }

    // The next connection, or -1 after timeoutMs; closed with the listener.
    int accept(int timeoutMs = 5000)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1)
            return -1;
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            m_others.append(fd);
        return fd;
    }

    // Fills the accept queue of a listener with backlog 0 so that further
    // connects stay in the handshake. False when this kernel completes them.
    bool fillAcceptQueue()
    {
        for (int i = 0; i < 2; ++i) {
            const int fd = connectNonBlocking();
            if (fd < 0)
                return false;
            // Let the first one settle in the queue before the next knocks.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, i == 0 ? 2000 : 0);
        }
        const int probe = connectNonBlocking();
        pollfd p{probe, POLLOUT, 0};
        return probe >= 0 && ::poll(&p, 1, 300) == 0;
    }

private:
    int connectNonBlocking()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        m_others.append(fd);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(m_port);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 && errno != EINPROGRESS)
            return -1;
        return fd;
    }

    int m_fd = -1;
    quint16 m_port = 0;
    QVector<int> m_others;
};

// Reads up to count bytes from a blocking socket; stops early at end of
// stream, on an error or when nothing arrives for timeoutMs.
QByteArray readUpTo(int fd, int count, int timeoutMs = 10000)
{
    QByteArray bytes;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    while (bytes.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1)
            break;
        const ssize_t n = ::recv(fd, chunk.data(), size_t(qMin(chunk.size(), count - bytes.size())), 0);
        if (n <= 0)
            break;
        bytes.append(chunk.constData(), int(n));
    }
    return bytes;
}

// Runs fn on a thread of its own, timing it.
class Background
{
public:
    explicit Background(std::function<int()> fn)
        : m_thread([this, fn] {
            QElapsedTimer clock;
            clock.start();
            m_result = fn();
            m_tookMs = clock.elapsed();
            m_done = true;
        })
    {
    }
    ~Background() { m_thread.join(); }
    bool done() const { return m_done; }
    bool waitDone(int timeoutMs) const { return waitBriefly([this] { return m_done.load(); }, timeoutMs); }
    // Valid once done.
    int result() const { return m_result; }
    qint64 tookMs() const { return m_tookMs; }

private:
    std::atomic<bool> m_done{false};
    int m_result = 0;
    qint64 m_tookMs = 0;
    std::thread m_thread;
};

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

    // One write on loopback arrives whole, so the reads are fixed.
    void readsAreHandedOverAsTheyCame()
    {
        QFETCH(int, size);
        QFETCH(QVector<int>, expectedReads);
        const QByteArray payload = pattern(size);

        LYFakeTcpServer server;
        server.setScript({LYFakeTcpServer::write(payload)});
        QVERIFY(server.listen());

        ReadLog log;
        LYTcpSocket client;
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

    // Bursts of every size around the buffer's, some spread over many
    // segments: everything arrives in order, no read exceeds the buffer, and
    // a short read right after a full one still ends in a zero byte.
    void burstsArriveWholeAndInOrder()
    {
        const QVector<int> bursts{10240, 1, 3 * 10240, 10239, 20000, 5, 10241, 200000, 7};
        QVector<LYFakeTcpServer::Step> script;
        QByteArray all;
        for (int i = 0; i < bursts.size(); ++i) {
            const QByteArray burst = pattern(bursts.at(i) + i).right(bursts.at(i));
            all += burst;
            script << LYFakeTcpServer::write(burst) << LYFakeTcpServer::wait(20);
        }
        LYFakeTcpServer server;
        server.setScript(script);
        QVERIFY(server.listen());

        ReadLog log;
        LYTcpSocket client;
        client.bindCallBack(log.callback());
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(log.data().size() >= all.size(), 15000);
        client.closeServer();

        QCOMPARE(log.data(), all);
        int shortAfterFull = 0;
        const QVector<ReadLog::Read> reads = log.reads();
        for (int i = 0; i < reads.size(); ++i) {
            const ReadLog::Read &r = reads.at(i);
            QVERIFY(r.result > 0 && r.result <= LYTcpSocket::kReceiveBufferSize);
            if (r.result < LYTcpSocket::kReceiveBufferSize) {
                QVERIFY2(r.zeroAfter, qPrintable(QStringLiteral("read %1 of %2 bytes").arg(i).arg(r.result)));
                shortAfterFull += i > 0 && reads.at(i - 1).result == LYTcpSocket::kReceiveBufferSize;
            }
        }
        QVERIFY(shortAfterFull > 0);
    }

    // The old loop read at most one buffer per 110 ms (about 93 KB/s): these
    // 4 MB would have taken over 40 s.
    // A shut read gate: the receive thread takes nothing more from the
    // connection, whatever the peer sends, until the gate is asked again
    // (resumeReading()) and lets it read on, every byte in order; or until
    // the connection is closed, which wakes the thread at once.
    void aShutGateHoldsTheReading_data()
    {
        QTest::addColumn<bool>("resume");
        QTest::newRow("resumed") << true;
        QTest::newRow("closed while held") << false;
    }
    void aShutGateHoldsTheReading()
    {
        QFETCH(bool, resume);
        const QByteArray all = pattern(400000);
        LYFakeTcpServer server;
        server.setScript({LYFakeTcpServer::write(all)});
        QVERIFY(server.listen());

        ReadLog log;
        std::atomic<int> allowed{3};
        std::atomic<int> asked{0};
        LYTcpSocket client;
        client.bindCallBack(log.callback());
        client.bindReadGate([&] {
            ++asked;
            return log.count() < allowed.load();
        });
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QVERIFY(waitBriefly([&] { return log.count() == 3 && asked.load() > 3; }));
        // Held: more comes, and nothing is taken.
        QTest::qWait(200);
        QCOMPARE(log.count(), 3);
        QVERIFY(log.data().size() < all.size());
        if (!resume) {
            // The close ends the held reading itself: nothing resumes it.
            QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { client.closeServer(); }),
                     "the close waited for the held reading");
            QCOMPARE(log.count(), 3);
            return;
        }
        // Asked again only when resumed.
        const int askedWhileHeld = asked.load();
        QTest::qWait(100);
        QCOMPARE(asked.load(), askedWhileHeld);
        allowed = std::numeric_limits<int>::max();
        client.resumeReading();
        QVERIFY(waitBriefly([&] { return log.data().size() >= all.size(); }, 15000));
        client.closeServer();
        QCOMPARE(log.data(), all);
    }

    // A peer that ends its side, or resets the connection, while the gate is
    // shut, with bytes not read yet: its end is in our system behind them. A
    // write would draw its reset, or fail; nothing is written (selectSend()
    // gives 0), and once the gate opens every byte is still read, then the
    // end (0) or the error (-1).
    void nothingIsWrittenAfterThePeersEndWhileTheGateIsShut_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("the peer closes") << false;
        QTest::newRow("the peer resets") << true;
    }
    void nothingIsWrittenAfterThePeersEndWhileTheGateIsShut()
    {
        QFETCH(bool, reset);
        const QByteArray all = pattern(30000);
        LYFakeTcpServer server;
        QVERIFY(server.listen());
        ReadLog log;
        std::atomic<bool> open{false};
        LYTcpSocket client;
        client.bindCallBack(log.callback());
        client.bindReadGate([&] { return open.load(); });
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QVERIFY(server.waitForConnections(1));
        server.send(all, 0);
        // All of it in our system, then the end behind it; nothing read.
        if (reset) {
            server.resetConnection(0);
            QVERIFY(server.waitForClosed(0));
        } else {
            server.endConnection(0, LYTest::LYServerEnd::After::Taken);
            QVERIFY(server.waitForEnded(0));
        }
        QCOMPARE(log.count(), 0);

        QCOMPARE(client.selectSend("ping", 4), 0);
        open = true;
        client.resumeReading();
        QVERIFY(waitBriefly([&] { return log.count() > 0 && log.reads().last().result <= 0; }));
        QCOMPARE(log.reads().last().result, reset ? -1 : 0);
        QCOMPARE(log.data(), all);
        // Our close comes after anything we wrote: once the server has seen
        // it, it has seen all.
        client.closeServer();
        QVERIFY(server.waitForClosed(0));
        QCOMPARE(server.receivedAfterEnd(0), QByteArray());
        QCOMPARE(server.received(0), QByteArray());
    }

    // While the gate holds what the peer sends, unread data comes to fill
    // the receive buffer: receiveBacklogged() says so (the peer may hold more,
    // and its end, behind it); it does not before anything came, nor once
    // the reading has taken it all.
    void theReceiveBufferShowsWhatTheGateHolds()
    {
        const QByteArray all = pattern(4 * 1024 * 1024);
        LYFakeTcpServer server;
        QVERIFY(server.listen());
        ReadLog log;
        std::atomic<bool> open{false};
        LYTcpSocket client;
        QVERIFY(!client.receiveBacklogged());
        client.bindCallBack(log.callback());
        client.bindReadGate([&] { return open.load(); });
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QVERIFY(server.waitForConnections(1));
        QVERIFY(!client.receiveBacklogged());
        server.send(all, 0);
        QVERIFY(waitBriefly([&] { return client.receiveBacklogged(); }));
        QCOMPARE(log.count(), 0);

        open = true;
        client.resumeReading();
        QVERIFY(waitBriefly([&] { return log.data().size() == all.size(); }));
        QVERIFY(!client.receiveBacklogged());
        client.closeServer();
        QVERIFY(!client.receiveBacklogged());
    }

    void readsKeepUpWithTheSender()
    {
        const QByteArray payload = pattern(4 * 1024 * 1024);
        LYFakeTcpServer server;
        server.setScript({LYFakeTcpServer::write(payload)});
        QVERIFY(server.listen());

        ReadLog log;
        LYTcpSocket client;
        client.bindCallBack(log.callback());
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QVERIFY(waitBriefly([&] { return log.data().size() >= payload.size(); }, 15000));
        const qint64 tookMs = elapsed.elapsed();
        client.closeServer();
        QCOMPARE(log.data(), payload);
        qDebug() << "4 MB in" << tookMs << "ms";
    }

    void endOfConnectionIsRepeatedPacedUntilClosed_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("expected");
        QTest::newRow("peer closes") << false << 0;
        QTest::newRow("peer resets") << true << -1;
    }

    void endOfConnectionIsRepeatedPacedUntilClosed()
    {
        QFETCH(bool, reset);
        QFETCH(int, expected);

        RawListener listener(4);
        QVERIFY(listener.port() != 0);
        ReadLog log;
        LYTcpSocket client;
        client.bindCallBack(log.callback());
        QCOMPARE(client.connectServer("127.0.0.1", listener.port()), 0);
        const int peer = listener.accept();
        QVERIFY(peer >= 0);
        QCOMPARE(::send(peer, "hi", 2, MSG_NOSIGNAL), ssize_t(2));
        QTRY_COMPARE_WITH_TIMEOUT(log.count(), 1, 5000);
        listener.close(peer, reset);
        QTRY_VERIFY_WITH_TIMEOUT(log.count() >= 2, 5000);

        // A few repeats, however long a loaded machine takes to make them.
        QTRY_VERIFY_WITH_TIMEOUT(log.count() >= 5, 30000);
        client.closeServer();
        const int afterClose = log.count();

        const QVector<ReadLog::Read> reads = log.reads();
        QCOMPARE(reads.first().bytes, QByteArray("hi"));
        for (int i = 1; i < reads.size(); ++i) {
            QCOMPARE(reads.at(i).result, expected);
            if (i > 1)
                QVERIFY2(reads.at(i).atNs - reads.at(i - 1).atNs >= (LYTcpSocket::kRepeatPauseMs - 1) * 1000 * 1000,
                         "repeated faster than the pace");
        }
        // Each repeat a pace after the one before (above), so a busy loop
        // fails there, whatever the machine's pace; the count is what was
        // waited for.
        QVERIFY2(reads.size() >= 5, qPrintable(QString::number(reads.size())));

        // Absence can only be shown by waiting: three paces.
        QTest::qWait(3 * LYTcpSocket::kRepeatPauseMs + 50);
        QCOMPARE(log.count(), afterClose);
    }

    void reconnectLeavesOneReader()
    {
        LYFakeTcpServer server;
        server.setScript(0, {LYFakeTcpServer::write("A1")});
        server.setScript(1, {LYFakeTcpServer::write("B1")});
        QVERIFY(server.listen());

        ReadLog first;
        ReadLog second;
        LYTcpSocket client;
        client.bindCallBack(first.callback());
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(first.data(), QByteArray("A1"), 10000);

        client.bindCallBack(second.callback());
        client.closeServer();
        QCOMPARE(client.connectServer(LYFakeTcpServer::host(), server.port()), 0);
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

        // More than the client reads before it closes, so a callback is
        // nearly always running or due.
        LYFakeTcpServer server;
        server.setScript({LYFakeTcpServer::write(pattern(256 * 1024))});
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
            auto client = std::make_unique<LYTcpSocket>();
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
        int lateCalls = 0;
        for (const auto &probe : qAsConst(probes))
            lateCalls += probe->late.load();
        QCOMPARE(stillInside, 0);
        QCOMPARE(lateCalls, 0);
    }

    void closeFromInsideCallbackThenReconnect()
    {
        LYFakeTcpServer server;
        server.setScript({LYFakeTcpServer::write("one")});
        QVERIFY(server.listen());
        const int threadsBefore = threadCount();

        auto client = std::make_unique<LYTcpSocket>();
        std::atomic<int> calls{0};
        std::atomic<bool> returned{false};
        client->bindCallBack([&](char *, int) {
            ++calls;
            client->closeServer(); // must not wait for this very callback
            returned = true;
        });
        QCOMPARE(client->connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 5000);
        QVERIFY(server.waitForClosed(0));
        // The stopped reader ends by itself, without calling again.
        QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threadsBefore, 5000);
        QCOMPARE(calls.load(), 1);
        QCOMPARE(client->selectSend("x", 1), -1);

        // The client is idle again and connects afresh, with one reader.
        ReadLog log;
        ThreadEnds readerEnds;
        client->bindCallBack([&readerEnds, read = log.callback()](char *buffer, int result) {
            readerEnds.note();
            read(buffer, result);
        });
        QCOMPARE(client->connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(log.data(), QByteArray("one"), 5000);
        QVERIFY(threadCount() <= threadsBefore + 1);
        server.send("two", 1);
        QTRY_COMPARE_WITH_TIMEOUT(log.data(), QByteArray("onetwo"), 5000);
        QCOMPARE(log.reads().first().thread, log.reads().last().thread);
        QCOMPARE(calls.load(), 1);

        QCOMPARE(readerEnds.ended(), 0);
        client.reset();
        // Joined, not left to finish on its own: the reader has ended by the
        // time the client is gone.
        QCOMPARE(readerEnds.ended(), 1);
    }

    void readerClosedFromInsideIsJoinedByTheNextCall_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("connectServer") << "connectServer";
        QTest::newRow("closeServer") << "closeServer";
        QTest::newRow("destructor") << "destructor";
    }

    // A reader that closed its own connection may still be inside its
    // callback; the next call from outside waits for it, so an owner may
    // destroy what the callback uses once that call returns.
    void readerClosedFromInsideIsJoinedByTheNextCall()
    {
        QFETCH(QString, next);

        LYFakeTcpServer server;
        server.setScript({LYFakeTcpServer::write("one")});
        QVERIFY(server.listen());

        auto client = std::make_unique<LYTcpSocket>();
        std::atomic<int> calls{0};
        std::atomic<bool> closedItself{false};
        std::atomic<bool> returned{false};
        client->bindCallBack([&](char *, int) {
            ++calls;
            client->closeServer();
            closedItself = true;
            // Still busy after the close.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            returned = true;
        });
        QCOMPARE(client->connectServer(LYFakeTcpServer::host(), server.port()), 0);
        QVERIFY(waitBriefly([&] { return closedItself.load(); }));

        if (next == QLatin1String("connectServer")) {
            client->bindCallBack(nullptr);
            QCOMPARE(client->connectServer(LYFakeTcpServer::host(), server.port()), 0);
        } else if (next == QLatin1String("closeServer")) {
            client->closeServer();
        }
        if (next != QLatin1String("destructor"))
            QVERIFY(returned.load());
        client.reset();
        QVERIFY(returned.load());
        QCOMPARE(calls.load(), 1);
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

        const int threadsBefore = threadCount();
        ReadLog log;
        LYTcpSocket client;
        client.bindCallBack(log.callback());
        QCOMPARE(client.connectServer(nullHost ? nullptr : host.constData(), port), -1);
        QVERIFY(threadCount() <= threadsBefore); // no reader was started
        // Nothing was connected, so nothing can be sent.
        QCOMPARE(client.selectSend("x", 1), -1);
        client.closeServer();
        QCOMPARE(client.selectSend("x", 1), -1);
        QCOMPARE(log.count(), 0);
    }

    void sendChecksItsArguments_data()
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

    void sendChecksItsArguments()
    {
        QFETCH(bool, nullData);
        QFETCH(int, len);
        QFETCH(int, expected);

        LYFakeTcpServer server;
        // Answers every chunk, so sending and receiving run side by side.
        server.setHandler([](int, const QByteArray &chunk) { return "re:" + chunk; });
        QVERIFY(server.listen());

        ReadLog log;
        LYTcpSocket client;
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

    void largeFrameWaitsForASlowPeer_data()
    {
        QTest::addColumn<bool>("peerCloses");
        QTest::newRow("peer reads it all") << false;
        QTest::newRow("peer closes midway") << true;
    }

    // Far more than the socket buffers hold, so the frame goes out in many
    // partial sends while the peer reads slowly or not at all.
    void largeFrameWaitsForASlowPeer()
    {
        QFETCH(bool, peerCloses);
        const QByteArray frame = pattern(8 * 1024 * 1024);

        RawListener listener(4, 64 * 1024);
        QVERIFY(listener.port() != 0);
        LYTcpSocket client;
        QCOMPARE(client.connectServer("127.0.0.1", listener.port()), 0);
        const int peer = listener.accept();
        QVERIFY(peer >= 0);

        Background send([&] { return client.selectSend(frame.constData(), frame.size()); });
        // The peer reads nothing yet: the frame cannot have gone out whole.
        QVERIFY(!send.waitDone(300));

        if (peerCloses) {
            QCOMPARE(readUpTo(peer, 1024 * 1024).size(), 1024 * 1024);
            listener.close(peer, false); // unread data: the client sees a reset
            QVERIFY(send.waitDone(5000));
            QCOMPARE(send.result(), -1);
        } else {
            const QByteArray got = readUpTo(peer, frame.size());
            QVERIFY(send.waitDone(5000));
            QCOMPARE(send.result(), frame.size());
            QCOMPARE(got.size(), frame.size());
            QVERIFY(got == frame);
        }
    }

    // Partial sends from two threads at once must not splice the frames.
    void framesFromSeveralThreadsStayWhole()
    {
        RawListener listener(4, 64 * 1024);
        QVERIFY(listener.port() != 0);
        LYTcpSocket client;
        QCOMPARE(client.connectServer("127.0.0.1", listener.port()), 0);
        const int peer = listener.accept();
        QVERIFY(peer >= 0);

        // Each larger than the socket buffers, so both wait for room.
        const int size = 6 * 1024 * 1024;
        const QByteArray a(size, 'a');
        const QByteArray b(size, 'b');
        Background sendA([&] { return client.selectSend(a.constData(), a.size()); });
        Background sendB([&] { return client.selectSend(b.constData(), b.size()); });
        const QByteArray got = readUpTo(peer, 2 * size);
        QVERIFY(sendA.waitDone(15000));
        QVERIFY(sendB.waitDone(15000));
        QCOMPARE(sendA.result(), size);
        QCOMPARE(sendB.result(), size);
        QCOMPARE(got.size(), 2 * size);
        QVERIFY(got == a + b || got == b + a);
    }

    // A listener whose accept queue is full leaves a connect in its handshake.
    void connectGivesUpAfterTheConfiguredTime()
    {
        LYTest::LYTempAppData appData;
        appData.writeServices({}, {{QStringLiteral("tcp.connectTimeoutMs"), 300}});
        RawListener listener(0);
        QVERIFY(listener.port() != 0);
        if (!listener.fillAcceptQueue())
            QSKIP("this kernel completes connects beyond the accept queue");

        LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardAllButDebug);
        const int threadsBefore = threadCount();
        LYTcpSocket client;
        QElapsedTimer elapsed;
        elapsed.start();
        int connected = 0;
        // The kernel gives up on the handshake only after minutes: the
        // configured time ends the connect while it still goes on.
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn(
                     [&] { connected = client.connectServer("127.0.0.1", listener.port()); }),
                 "the connect waited for the handshake");
        const qint64 tookMs = elapsed.elapsed();
        QCOMPARE(connected, -1);
        // Never sooner (a lower bound only, which a loaded machine cannot break).
        QVERIFY2(tookMs >= 280, qPrintable(QString::number(tookMs)));
        QVERIFY(threadCount() <= threadsBefore);
        QCOMPARE(capture.count(QStringLiteral("connect server 127.0.0.1 : %1 err!").arg(listener.port())), 1);
        // Fails at once rather than waiting for the abandoned handshake.
        int sent = 0;
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { sent = client.selectSend("x", 1); }),
                 "the send waited for the abandoned handshake");
        QCOMPARE(sent, -1);
    }

    void closeEndsAHangingConnect_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("long time-out") << LYTest::LYCallWatch::kOutlastsMs;
        QTest::newRow("zero takes the default") << 0;
        QTest::newRow("negative takes the default") << -5;
    }

    // The owner's thread is never held by a server that does not answer:
    // closeServer from another thread ends the connect at once.
    void closeEndsAHangingConnect()
    {
        QFETCH(int, limit);
        LYTest::LYTempAppData appData;
        appData.writeServices({}, {{QStringLiteral("tcp.connectTimeoutMs"), limit}});
        RawListener listener(0);
        QVERIFY(listener.port() != 0);
        if (!listener.fillAcceptQueue())
            QSKIP("this kernel completes connects beyond the accept queue");

        LYTcpSocket client;
        Background connect([&] { return client.connectServer("127.0.0.1", listener.port()); });
        // Still waiting: a time-out of 0 or less must not mean "give up at once".
        QVERIFY(!connect.waitDone(500));
        client.closeServer();
        // Ended by the close, long before the kernel gives up the handshake:
        // the long time-out outlasts this wait, so there only the close can
        // have ended it (the default rows check that no time-out means the
        // default, not at once).
        QVERIFY2(connect.waitDone(LYTest::LYCallWatch::kLimitMs), "the close did not end the connect");
        QCOMPARE(connect.result(), -1);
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
        LYTcpSocket client;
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
