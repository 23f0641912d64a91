#pragma once

#include "LYToolLibGlobal.h"

#include <cstdint>

namespace Rara {

// The few IPv4 stream-socket calls the TCP client needs, on POSIX sockets.
// Sockets are non-blocking: every wait is a bounded poll() by the caller.
// Descriptors are plain ints; -1 means "no socket" (0 is a valid one).
class LYPosixSocket
{
public:
    static constexpr int kNoSocket = -1;

    enum class Readiness { Ready, Idle, Failed };
    enum class ConnectStart { Connected, Pending, Failed };

    // First IPv4 address of host (network byte order) by the system's name
    // look-up; false when the name does not resolve.
    static bool resolveIPv4(const char *host, std::uint32_t *address);
    // A new non-blocking IPv4 stream socket, not inherited by started
    // programs; -1 on failure.
    static int createStream();
    // Starts a connect; Pending means: wait until writable, then ask
    // connectOutcome().
    static ConnectStart startConnect(int fd, std::uint32_t address, int port);
    // True when a pending connect has completed successfully.
    static bool connectOutcome(int fd);
    // Wait up to timeoutMs for something to read (data, end of stream or an
    // error), or for room to write. poll() rather than select(), so any
    // descriptor number works. An interrupted wait counts as Idle.
    static Readiness waitReadable(int fd, int timeoutMs);
    static Readiness waitWritable(int fd, int timeoutMs);
    // One recv() without waiting: byte count, 0 at end of stream, -1 on
    // error. *wouldBlock tells an empty socket (-1) from a failed one.
    static int receive(int fd, char *buffer, int len, bool *wouldBlock);
    // One send() without waiting: bytes accepted or -1 (*wouldBlock when the
    // send buffer is full). A vanished peer yields -1 instead of SIGPIPE.
    static int send(int fd, const char *data, int len, bool *wouldBlock);
    // True when the peer has ended its side of the connection (its FIN has
    // come) or reset it: what it sent before may still wait unread, and a
    // write now would only draw a reset, or fail. Asked of the system without
    // taking any data.
    static bool peerEnded(int fd);
    // True when unread data takes at least a quarter of the socket's receive
    // buffer (as the system counts it, overhead included): the peer's flow
    // control may be holding it back, and what it still has to send, its
    // close too, may wait in its own system, out of this side's sight. Asked
    // of the system without taking any data.
    static bool receiveBacklogged(int fd);
    // What the systems at both ends may hold of the peer's data on this
    // connection at most, as things stand: the socket's receive buffer as
    // the system sizes it now (it grows it while the reading keeps up), and
    // the largest send buffer a system gives a connection by default (this
    // one's, and at least 4 MiB), which the peer's may have. 0 when the
    // system does not tell.
    static int backlogAtMostBytes(int fd);
    // The third figure above: the most this system grows a connection's send
    // buffer to (tcp_wmem), and at least 4 MiB. Exported for the tests'
    // allowances.
    LYTOOLLIB_EXPORT static int largestSendBufferBytes();
    // Ends both directions at once; polling readers, writers and a pending
    // connect wake up.
    static void shutdownBoth(int fd);
    static void close(int fd);
};

} // namespace Rara
