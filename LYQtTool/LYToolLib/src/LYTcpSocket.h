#pragma once

#include "LYToolLibGlobal.h"

#include <functional>
#include <memory>
#include <mutex>

namespace Rara {

// Blocking TCP client whose every connection has a receive thread of its own.
// The thread polls the socket and hands each read to the callback as it came:
// (buffer, byte count), (buffer, 0) once the peer has closed, (buffer, -1) on
// an error. The client knows nothing of framing.
class LYTOOLLIB_EXPORT LYTcpSocket
{
public:
    using CallBack = std::function<void(char *buffer, int result)>;

    static constexpr int kPollPauseMs = 100;
    static constexpr int kSelectTimeoutMs = 10;
    static constexpr int kReceiveBufferSize = 10240;

    // pollPauseMs is the pause before each poll of the receive loop; only
    // tests change it.
    explicit LYTcpSocket(int pollPauseMs = kPollPauseMs);
    ~LYTcpSocket();

    LYTcpSocket(const LYTcpSocket &) = delete;
    LYTcpSocket &operator=(const LYTcpSocket &) = delete;

    // The callback for connections made from now on.
    void bindCallBack(CallBack fn);
    // Closes the current connection, then resolves host (first IPv4 address)
    // and connects, blocking. 0 on success (the receive thread runs), -1 on
    // failure.
    int connectServer(const char *host, int port);
    // One send() of len bytes: its result (possibly fewer than len) or -1.
    int selectSend(const char *data, int len);
    // Closes the current connection. From any thread but that connection's
    // receive thread it returns only once the callback is no longer running
    // and will not run again; from inside the callback it only stops the loop.
    void closeServer();

private:
    struct Connection;
    static void receiveLoop(std::shared_ptr<Connection> connection);

    const int m_pollPauseMs;
    // Guards the fields below; never held while blocking on the network or
    // while waiting for a callback.
    mutable std::mutex m_mutex;
    int socketHandle = -1;
    // The current connection: its socket, its stop flag ("running") and the
    // callback taken when it was made. Its receive thread holds it as well,
    // so the socket is closed only once both let go and its number cannot be
    // reused under a thread that still polls it.
    std::shared_ptr<Connection> m_current;
    CallBack callback;
};

} // namespace Rara
