#include "LYTcpSocket.h"

#include "LYServiceConfig.h"
#include "LYThreadAbort.h"
#include "platform/LYPosixSocket.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <string>
#include <system_error>

#include <arpa/inet.h>

namespace Rara {

namespace {

using Clock = std::chrono::steady_clock;

// This thread is a receive thread of that client: its closeServer() must not
// wait for the very callback it is called from.
thread_local const LYTcpSocket *t_readerOf = nullptr;

int msUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, LYTcpSocket::kWaitSliceMs)) : 0;
}

enum class LookUp { Found, Failed, GivenUp };

// The first IPv4 address of host. The system's look-up cannot be
// interrupted, and a name server that never answers holds it for its own
// time-out (seconds): it runs on a thread of its own, joined once it has
// answered, and left behind to end by itself when a stop, a close or the
// deadline comes first.
LookUp resolve(const char *host, std::uint32_t *address, Clock::time_point deadline,
               const std::function<bool()> &givenUp)
{
    in_addr numeric{};
    if (inet_pton(AF_INET, host, &numeric) == 1) {
        *address = numeric.s_addr;
        return LookUp::Found;
    }
    struct Outcome
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool found = false;
        std::uint32_t address = 0;
    };
    auto outcome = std::make_shared<Outcome>();
    // A thread left behind may outlive whoever unloads this library.
    static const bool pinned = [] {
        LYThreadAbort::keepLoaded(reinterpret_cast<const void *>(&resolve));
        return true;
    }();
    Q_UNUSED(pinned)
    std::thread lookUp;
    try {
        lookUp = std::thread([outcome, name = std::string(host)] {
            std::uint32_t found = 0;
            const bool ok = LYPosixSocket::resolveIPv4(name.c_str(), &found);
            std::lock_guard<std::mutex> lock(outcome->mutex);
            outcome->finished = true;
            outcome->found = ok;
            outcome->address = found;
            outcome->done.notify_all();
        });
    } catch (const std::system_error &) {
        return LookUp::Failed;
    }
    std::unique_lock<std::mutex> lock(outcome->mutex);
    while (!outcome->finished) {
        const int sliceMs = msUntil(deadline);
        if (sliceMs <= 0 || givenUp()) {
            lookUp.detach();
            return LookUp::GivenUp;
        }
        outcome->done.wait_for(lock, std::chrono::milliseconds(sliceMs));
    }
    lock.unlock();
    // It has answered and is only returning.
    lookUp.join();
    if (!outcome->found)
        return LookUp::Failed;
    *address = outcome->address;
    return LookUp::Found;
}

} // namespace

struct LYTcpSocket::Connection
{
    Connection(int socket, CallBack fn, ReadGate gate) : fd(socket), callback(std::move(fn)), gate(std::move(gate)) {}
    ~Connection() { LYPosixSocket::close(fd); }

    void stop()
    {
        {
            // Taken so the wake-up cannot slip in between a pause's check of
            // the flag and its wait.
            std::lock_guard<std::mutex> lock(pauseMutex);
            running = false;
        }
        pauseWake.notify_all();
        // Wakes a pending connect, the reader's and senders' polls; the peer
        // sees the close now. The descriptor is released with the last holder.
        LYPosixSocket::shutdownBoth(fd);
    }

    // Waits ms or until stopped; true while the connection still runs.
    bool pause(int ms)
    {
        std::unique_lock<std::mutex> lock(pauseMutex);
        return !pauseWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running; });
    }

    // Receive thread: returns once the gate lets the next read be made (true)
    // or the connection is stopped (false).
    bool awaitGate()
    {
        if (!gate)
            return running.load();
        for (;;) {
            std::uint64_t seen;
            {
                std::lock_guard<std::mutex> lock(pauseMutex);
                if (!running)
                    return false;
                seen = resumes;
            }
            // Asked without the lock: the gate may take locks of its own. A
            // resume that comes after this question moves the count on, so
            // the wait below does not miss it.
            if (gate())
                return running.load();
            std::unique_lock<std::mutex> lock(pauseMutex);
            pauseWake.wait(lock, [&] { return !running || resumes != seen; });
        }
    }

    void resume()
    {
        {
            std::lock_guard<std::mutex> lock(pauseMutex);
            ++resumes;
        }
        pauseWake.notify_all();
    }

    const int fd;
    // Set before the receive thread starts; only that thread uses it after.
    const CallBack callback;
    const ReadGate gate;
    std::atomic<bool> running{true};
    // The receive thread has returned and can be joined without waiting.
    std::atomic<bool> ended{false};
    // One frame at a time, so frames from several threads stay whole.
    std::mutex sendMutex;
    std::mutex pauseMutex;
    std::condition_variable pauseWake;
    // Counts resumeReading() calls; under pauseMutex.
    std::uint64_t resumes = 0;
};

LYTcpSocket::LYTcpSocket()
{
    // No socket library to start on this system.
}

LYTcpSocket::~LYTcpSocket()
{
    closeServer();
    std::vector<Reader> readers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        readers.swap(m_readers);
        callback = nullptr;
    }
    for (Reader &reader : readers) {
        // Only when destroyed from its own callback is a reader left here: a
        // thread cannot join itself, and from here on it touches only its own
        // connection, never this object.
        if (reader.thread.get_id() == std::this_thread::get_id())
            reader.thread.detach();
        else
            reader.thread.join();
    }
}

bool LYTcpSocket::onReceiveThread() const
{
    return t_readerOf == this;
}

void LYTcpSocket::bindReadGate(ReadGate gate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    readGate = std::move(gate);
}

void LYTcpSocket::resumeReading()
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connection = m_current;
    }
    if (connection)
        connection->resume();
}

void LYTcpSocket::bindCallBack(CallBack fn)
{
    const bool bound = static_cast<bool>(fn);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = std::move(fn);
    }
    if (bound)
        qDebug() << "bind succeed!";
}

int LYTcpSocket::connectServer(const char *host, int port)
{
    closeServer();
    if (onReceiveThread())
        joinReaders(false); // earlier connections closed from inside their callbacks
    // A close from another thread, or this thread's stop, ends the look-up
    // and the connect at once.
    const std::uint64_t closes = m_closes.load();
    const auto givenUp = [this, closes] { return m_closes.load() != closes || LYThreadAbort::asked(); };

    if (port < 1 || port > 65535) {
        // Would otherwise be cut to 16 bits and reach some other port.
        qDebug() << "connect server" << (host ? host : "") << ":" << port << "err!";
        return -1;
    }
    int timeoutMs = LYServiceConfig::limit(QStringLiteral("tcp.connectTimeoutMs"), kDefaultConnectTimeoutMs);
    if (timeoutMs <= 0)
        timeoutMs = kDefaultConnectTimeoutMs;
    // The look-up and the connect share the one time limit.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    std::uint32_t address = 0;
    const LookUp lookUp = host ? resolve(host, &address, deadline, givenUp) : LookUp::Failed;
    if (lookUp != LookUp::Found) {
        qDebug() << (lookUp == LookUp::GivenUp ? "host look-up given up, host is" : "gethostbyname err, host is")
                 << (host ? host : "");
        return -1;
    }
    const int fd = LYPosixSocket::createStream();
    if (fd < 0) {
        qDebug() << "create socket failed!";
        return -1;
    }
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connection = std::make_shared<Connection>(fd, callback, readGate);
        m_current = connection;
        socketHandle = fd;
    }

    // Without the lock, in slices: a send or a close from another thread must
    // not wait for the connect, and a close or a stop ends it at once.
    bool connected = false;
    switch (LYPosixSocket::startConnect(fd, address, port)) {
    case LYPosixSocket::ConnectStart::Connected:
        connected = true;
        break;
    case LYPosixSocket::ConnectStart::Failed:
        break;
    case LYPosixSocket::ConnectStart::Pending: {
        while (connection->running && !LYThreadAbort::asked()) {
            const int sliceMs = msUntil(deadline);
            if (sliceMs <= 0)
                break;
            const auto readiness = LYPosixSocket::waitWritable(fd, sliceMs);
            if (readiness == LYPosixSocket::Readiness::Failed)
                break;
            if (readiness == LYPosixSocket::Readiness::Ready) {
                connected = connection->running && LYPosixSocket::connectOutcome(fd);
                break;
            }
        }
        break;
    }
    }
    if (!connected) {
        // The unconnected socket stays current until the next close, stopped,
        // so a send fails at once instead of waiting on a dead handshake.
        connection->stop();
        qDebug() << "connect server" << host << ":" << port << "err!";
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_current != connection || !connection->running) {
            // Closed by another thread while connecting.
            qDebug() << "connect server" << host << ":" << port << "err!";
            return -1;
        }
        try {
            // Reserved first: once the thread exists, storing it must not throw.
            m_readers.reserve(m_readers.size() + 1);
            m_readers.push_back({connection, std::thread(&LYTcpSocket::receiveLoop, this, connection)});
        } catch (const std::exception &) {
            m_current.reset();
            socketHandle = -1;
            connection->stop();
            qDebug() << "connect server" << host << ":" << port << "err!";
            return -1;
        }
    }
    qDebug() << "connect server" << host << ":" << port << "ok";
    return 0;
}

int LYTcpSocket::selectSend(const char *data, int len)
{
    if (!data || len <= 0)
        return -1;
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connection = m_current;
    }
    if (!connection)
        return -1;

    // The reference keeps the descriptor open even if another thread closes
    // the connection meanwhile; the send then fails instead of hitting a
    // socket that reused the number.
    int result = len;
    {
        std::lock_guard<std::mutex> lock(connection->sendMutex);
        Clock::time_point stallDeadline = Clock::now() + std::chrono::milliseconds(kSendStallTimeoutMs);
        int sent = 0;
        if (connection->running && LYPosixSocket::peerEnded(connection->fd))
            result = 0;
        while (result > 0 && sent < len) {
            if (!connection->running) {
                result = -1;
                break;
            }
            bool wouldBlock = false;
            const int n = LYPosixSocket::send(connection->fd, data + sent, len - sent, &wouldBlock);
            if (n > 0) {
                sent += n;
                stallDeadline = Clock::now() + std::chrono::milliseconds(kSendStallTimeoutMs);
                continue;
            }
            const int sliceMs = msUntil(stallDeadline);
            if (!wouldBlock || sliceMs <= 0
                || LYPosixSocket::waitWritable(connection->fd, sliceMs) == LYPosixSocket::Readiness::Failed) {
                // Part of the frame may have gone out: the stream is cut either way.
                result = -1;
                break;
            }
        }
    }
    if (result < 0)
        qDebug() << "send err:" << result;
    else if (result == 0)
        qDebug() << "send skipped: the peer has ended its side";
    else
        qDebug() << "send ok" << result;
    return result;
}

bool LYTcpSocket::receiveBacklogged() const
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connection = m_current;
    }
    // The reference keeps the descriptor from being reused meanwhile.
    return connection && connection->running && LYPosixSocket::receiveBacklogged(connection->fd);
}

int LYTcpSocket::backlogAtMostBytes() const
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connection = m_current;
    }
    return connection && connection->running ? LYPosixSocket::backlogAtMostBytes(connection->fd) : 0;
}

void LYTcpSocket::closeServer()
{
    ++m_closes;
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connection = std::move(m_current);
        m_current.reset();
        socketHandle = -1;
    }
    if (connection)
        connection->stop();
    if (!onReceiveThread())
        joinReaders(true);
}

void LYTcpSocket::joinReaders(bool all)
{
    std::unique_lock<std::mutex> joinLock(m_joinMutex, std::defer_lock);
    if (all)
        joinLock.lock();
    std::vector<Reader> joinable;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_readers.begin(); it != m_readers.end();) {
            const Connection &c = *it->connection;
            if (all ? !c.running : c.ended.load()) {
                joinable.push_back(std::move(*it));
                it = m_readers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Reader &reader : joinable)
        reader.thread.join();
}

void LYTcpSocket::receiveLoop(const LYTcpSocket *owner, std::shared_ptr<Connection> connection)
{
    t_readerOf = owner;
    std::unique_ptr<char[]> buffer(new char[kReceiveBufferSize]);
    // Hands one read over unless the connection was stopped meanwhile.
    const auto deliver = [&](int result) {
        if (!connection->running)
            return false;
        if (connection->callback)
            connection->callback(buffer.get(), result);
        return connection->running.load();
    };

    int last = 1;
    while (last > 0 && connection->running) {
        const auto readiness = LYPosixSocket::waitReadable(connection->fd, kWaitSliceMs);
        if (readiness == LYPosixSocket::Readiness::Failed) {
            qDebug() << "select create error!";
            break;
        }
        if (readiness == LYPosixSocket::Readiness::Idle)
            continue;
        // Read until the socket is empty, then wait again; while the gate is
        // shut nothing is taken.
        for (;;) {
            if (!connection->awaitGate())
                break;
            std::memset(buffer.get(), 0, kReceiveBufferSize);
            bool wouldBlock = false;
            const int result = LYPosixSocket::receive(connection->fd, buffer.get(), kReceiveBufferSize, &wouldBlock);
            if (wouldBlock)
                break;
            last = result > 0 ? result : (result == 0 ? 0 : -1);
            if (!deliver(last) || last <= 0)
                break;
        }
    }
    // The connection has ended: the user hears so, paced, until it closes.
    while (last <= 0 && connection->pause(kRepeatPauseMs)) {
        std::memset(buffer.get(), 0, kReceiveBufferSize);
        deliver(last);
    }
    buffer.reset();
    t_readerOf = nullptr;
    connection->ended = true;
}

} // namespace Rara
