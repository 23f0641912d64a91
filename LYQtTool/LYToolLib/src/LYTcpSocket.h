#pragma once

#include "LYToolLibGlobal.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Rara {

// TCP client whose every connection has a receive thread of its own. The
// thread waits on the socket and, as data arrives, reads until the socket is
// empty, handing each read to the callback as it came: (buffer, byte count),
// (buffer, 0) once the peer has closed, (buffer, -1) on an error; after 0 or
// -1 the same result is repeated every kRepeatPauseMs until closeServer().
// A read shorter than the buffer is followed by a zero byte. The client knows
// nothing of framing.
//
// A read gate, when bound, is asked before every read: while it says no, the
// thread takes nothing from the connection (what the peer sends waits in the
// system's buffers, and then the peer's own flow control holds it) until
// resumeReading() or the close.
class LYTOOLLIB_EXPORT LYTcpSocket
{
public:
    using CallBack = std::function<void(char *buffer, int result)>;
    // Receive thread: true when the next read may be made.
    using ReadGate = std::function<bool()>;

    static constexpr int kReceiveBufferSize = 10240;
    // Longest single wait on the socket, so a stop is seen even without a
    // wake-up.
    static constexpr int kWaitSliceMs = 100;
    // Pace of the repeated 0 or -1 once the connection has ended.
    static constexpr int kRepeatPauseMs = 100;
    // services.ini [Limits] tcp.connectTimeoutMs when absent or not positive.
    static constexpr int kDefaultConnectTimeoutMs = 10000;
    // A send that gets no byte out for this long fails.
    static constexpr int kSendStallTimeoutMs = 10000;

    LYTcpSocket();
    ~LYTcpSocket();

    LYTcpSocket(const LYTcpSocket &) = delete;
    LYTcpSocket &operator=(const LYTcpSocket &) = delete;

    // The callback for connections made from now on.
    void bindCallBack(CallBack fn);
    // The read gate for connections made from now on; none: every read is made.
    void bindReadGate(ReadGate gate);
    // Any thread: the current connection's receive thread asks its gate again.
    void resumeReading();
    // Closes the current connection, then resolves host (first IPv4 address)
    // and connects, both within the configured time-out. 0 on success (the
    // receive thread runs), -1 on failure or when closeServer() from another
    // thread, or the calling thread's stop (Rara::LYThreadAbort), ends it;
    // a look-up that a silent name server holds is then left behind.
    int connectServer(const char *host, int port);
    // Sends all len bytes: len, or -1 when the frame could not go out whole.
    // Frames sent from several threads at once do not interleave. 0 when
    // nothing was sent because the peer has ended its side of the
    // connection or reset it: a write would only draw a reset, or fail,
    // while what the peer sent before may still wait to be read (the reading
    // may wait at the gate); the reading gets all of that, then the end (0)
    // or the error (-1).
    int selectSend(const char *data, int len);
    // Any thread: at least a quarter of the current connection's receive
    // buffer waits unread (LYPosixSocket::receiveBacklogged), so the peer
    // may have more, and its close, waiting behind it where this side cannot
    // see them; false without a connection.
    bool receiveBacklogged() const;
    // Any thread: what the systems at both ends may hold of the peer's data
    // on the current connection at most (LYPosixSocket::backlogAtMostBytes);
    // 0 without a connection.
    int backlogAtMostBytes() const;
    // Closes the current connection. From any thread but this client's receive
    // threads it returns only once the callback is no longer running and will
    // not run again, every receive thread having been joined; from inside the
    // callback it only stops the loop (the thread is joined by the next
    // closeServer, connectServer or the destructor).
    void closeServer();

private:
    struct Connection;
    struct Reader
    {
        std::shared_ptr<Connection> connection;
        std::thread thread;
    };

    static void receiveLoop(const LYTcpSocket *owner, std::shared_ptr<Connection> connection);
    bool onReceiveThread() const;
    // Joins the receive threads that may be joined now: with all = true every
    // stopped one (not from a receive thread), otherwise those already ended.
    void joinReaders(bool all);

    // Serialises the joins of closeServer() from outside the receive threads,
    // so each caller returns only after the callback has left. Never taken by
    // a receive thread of this client.
    std::mutex m_joinMutex;
    // Guards the fields below; never held while blocking on the network,
    // waiting for a callback or joining.
    mutable std::mutex m_mutex;
    // Counts the closes, so that a connect in progress sees one come.
    std::atomic<std::uint64_t> m_closes{0};
    int socketHandle = -1;
    // The current connection: its socket, its stop flag ("running") and the
    // callback taken when it was made. Its receive thread and senders hold it
    // as well, so the socket is closed only once all let go and its number
    // cannot be reused under them.
    std::shared_ptr<Connection> m_current;
    CallBack callback;
    ReadGate readGate;
    // Receive threads not joined yet: the current one and stopped ones.
    std::vector<Reader> m_readers;
};

} // namespace Rara
