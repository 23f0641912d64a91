#pragma once

#include <cstdint>

namespace Rara {

// The few blocking IPv4 stream-socket calls the TCP client needs, on POSIX
// sockets. Descriptors are plain ints; -1 means "no socket" (0 is a valid one).
class LYPosixSocket
{
public:
    static constexpr int kNoSocket = -1;

    enum class Readiness { Readable, Idle, Failed };

    // First IPv4 address of host (network byte order) by the system's name
    // look-up; false when the name does not resolve.
    static bool resolveIPv4(const char *host, std::uint32_t *address);
    // A new IPv4 stream socket, not inherited by started programs; -1 on failure.
    static int createStream();
    // Blocking connect with the system's own time-out.
    static bool connectTo(int fd, std::uint32_t address, int port);
    // Waits up to timeoutMs for something to read (data, end of stream or an
    // error). poll() rather than select(), so any descriptor number works.
    static Readiness waitReadable(int fd, int timeoutMs);
    // One recv(): byte count, 0 at end of stream, -1 on error.
    static int receive(int fd, char *buffer, int len);
    // One send(); a vanished peer yields -1 instead of SIGPIPE.
    static int send(int fd, const char *data, int len);
    // Ends both directions at once; blocked or polling readers wake up.
    static void shutdownBoth(int fd);
    static void close(int fd);
};

} // namespace Rara
