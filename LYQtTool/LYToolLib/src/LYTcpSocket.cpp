#include "LYTcpSocket.h"

#include "platform/LYPosixSocket.h"

#include <QDebug>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <system_error>
#include <thread>

namespace Rara {

struct LYTcpSocket::Connection
{
    Connection(int socket, int pauseMs) : fd(socket), pollPauseMs(pauseMs) {}
    ~Connection() { LYPosixSocket::close(fd); }

    void stop()
    {
        running = false;
        {
            // Taken so the wake-up cannot slip in between the loop's check
            // of the flag and its wait.
            std::lock_guard<std::mutex> lock(pauseMutex);
        }
        pauseWake.notify_all();
    }

    const int fd;
    const int pollPauseMs;
    std::atomic<bool> running{false};
    // Held by the receive thread while the callback runs, so closeServer()
    // can wait for it to leave.
    std::mutex callbackMutex;
    CallBack callback;
    std::mutex pauseMutex;
    std::condition_variable pauseWake;
};

namespace {
// The connection whose receive thread this is; lets closeServer() called from
// inside the callback skip waiting for itself.
thread_local const void *t_readerOf = nullptr;
} // namespace

LYTcpSocket::LYTcpSocket(int pollPauseMs)
    : m_pollPauseMs(pollPauseMs < 0 ? 0 : pollPauseMs)
{
    // No socket library to start on this system.
}

LYTcpSocket::~LYTcpSocket()
{
    closeServer();
    std::lock_guard<std::mutex> lock(m_mutex);
    callback = nullptr;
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

    std::uint32_t address = 0;
    if (!host || !LYPosixSocket::resolveIPv4(host, &address)) {
        qDebug() << "gethostbyname err, host is" << (host ? host : "");
        return -1;
    }
    if (port < 1 || port > 65535) {
        // Would otherwise be cut to 16 bits and reach some other port.
        qDebug() << "connect server" << host << ":" << port << "err!";
        return -1;
    }
    const int fd = LYPosixSocket::createStream();
    if (fd < 0) {
        qDebug() << "create socket failed!";
        return -1;
    }
    auto connection = std::make_shared<Connection>(fd, m_pollPauseMs);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_current = connection;
        socketHandle = fd;
    }
    // Blocking, without the lock: a send or close from another thread must
    // not wait for the system's connect time-out.
    if (!LYPosixSocket::connectTo(fd, address, port)) {
        qDebug() << "connect server" << host << ":" << port << "err!";
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_current != connection) {
            // Closed by another thread while connecting.
            qDebug() << "connect server" << host << ":" << port << "err!";
            return -1;
        }
        connection->callback = callback;
        connection->running = true;
    }
    try {
        std::thread(&LYTcpSocket::receiveLoop, connection).detach();
    } catch (const std::system_error &) {
        qDebug() << "connect server" << host << ":" << port << "err!";
        closeServer();
        return -1;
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
    const int result = LYPosixSocket::send(connection->fd, data, len);
    if (result < 0)
        qDebug() << "send err:" << result;
    else
        qDebug() << "send ok" << result;
    return result;
}

void LYTcpSocket::closeServer()
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connection = std::move(m_current);
        m_current.reset();
        socketHandle = -1;
    }
    if (!connection)
        return;
    connection->stop();
    // The peer sees the close now; the descriptor itself is released when the
    // receive thread lets go of the connection as well.
    LYPosixSocket::shutdownBoth(connection->fd);
    if (t_readerOf != connection.get()) {
        // Wait for a running callback to return. The loop checks the flag
        // under this lock, so it will not call again.
        std::lock_guard<std::mutex> lock(connection->callbackMutex);
        connection->callback = nullptr;
    }
}

void LYTcpSocket::receiveLoop(std::shared_ptr<Connection> connection)
{
    t_readerOf = connection.get();
    std::unique_ptr<char[]> buffer(new char[kReceiveBufferSize]);
    while (connection->running) {
        {
            std::unique_lock<std::mutex> lock(connection->pauseMutex);
            connection->pauseWake.wait_for(lock, std::chrono::milliseconds(connection->pollPauseMs),
                                           [&] { return !connection->running; });
        }
        if (!connection->running)
            break;
        const auto readiness = LYPosixSocket::waitReadable(connection->fd, kSelectTimeoutMs);
        if (readiness == LYPosixSocket::Readiness::Failed) {
            qDebug() << "select create error!";
            break;
        }
        if (readiness == LYPosixSocket::Readiness::Idle)
            continue;
        std::memset(buffer.get(), 0, kReceiveBufferSize);
        const int result = LYPosixSocket::receive(connection->fd, buffer.get(), kReceiveBufferSize);
        std::lock_guard<std::mutex> lock(connection->callbackMutex);
        if (!connection->running)
            break;
        if (connection->callback)
            connection->callback(buffer.get(), result);
    }
    t_readerOf = nullptr;
}

} // namespace Rara
