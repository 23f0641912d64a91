#include "LYPosixSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <linux/sock_diag.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Rara {

bool LYPosixSocket::resolveIPv4(const char *host, std::uint32_t *address)
{
    if (!host || !address)
        return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result)
        return false;
    bool found = false;
    for (addrinfo *ai = result; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr) {
            *address = reinterpret_cast<const sockaddr_in *>(ai->ai_addr)->sin_addr.s_addr;
            found = true;
            break;
        }
    }
    freeaddrinfo(result);
    return found;
}

int LYPosixSocket::createStream()
{
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
}

LYPosixSocket::ConnectStart LYPosixSocket::startConnect(int fd, std::uint32_t address, int port)
{
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = address;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0)
        return ConnectStart::Connected;
    // An interrupted connect goes on in the background, like one in progress.
    return errno == EINPROGRESS || errno == EINTR ? ConnectStart::Pending : ConnectStart::Failed;
}

bool LYPosixSocket::connectOutcome(int fd)
{
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
        return false;
    // A connect cut short by a shutdown can leave no error behind: only a
    // socket with a peer is connected.
    sockaddr_in peer;
    socklen_t peerLen = sizeof peer;
    return ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLen) == 0;
}

namespace {

LYPosixSocket::Readiness waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (r < 0)
        return errno == EINTR ? LYPosixSocket::Readiness::Idle : LYPosixSocket::Readiness::Failed;
    if (r == 0)
        return LYPosixSocket::Readiness::Idle;
    if (p.revents & POLLNVAL)
        return LYPosixSocket::Readiness::Failed;
    // Hang-up and errors count as ready: the next call reports them.
    return (p.revents & (events | POLLHUP | POLLERR)) ? LYPosixSocket::Readiness::Ready
                                                       : LYPosixSocket::Readiness::Idle;
}

} // namespace

LYPosixSocket::Readiness LYPosixSocket::waitReadable(int fd, int timeoutMs)
{
    return waitFor(fd, POLLIN, timeoutMs);
}

LYPosixSocket::Readiness LYPosixSocket::waitWritable(int fd, int timeoutMs)
{
    return waitFor(fd, POLLOUT, timeoutMs);
}

int LYPosixSocket::receive(int fd, char *buffer, int len, bool *wouldBlock)
{
    ssize_t n;
    do {
        n = ::recv(fd, buffer, static_cast<size_t>(len), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    *wouldBlock = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    return static_cast<int>(n);
}

int LYPosixSocket::send(int fd, const char *data, int len, bool *wouldBlock)
{
    ssize_t n;
    do {
        n = ::send(fd, data, static_cast<size_t>(len), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    *wouldBlock = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    return static_cast<int>(n);
}

bool LYPosixSocket::peerEnded(int fd)
{
    // POLLRDHUP: the peer's FIN, seen with data still queued before it (a
    // read of 0 comes only once that data is gone); a reset sets it too,
    // and what came before it stays readable as well.
    pollfd p{fd, POLLRDHUP, 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) && !(p.revents & POLLNVAL);
}

bool LYPosixSocket::receiveBacklogged(int fd)
{
    // What the system charges against the buffer, not the bytes unread: many
    // small segments take far more room than they carry, and the window
    // closes on the charge. It closes about half-way (the system keeps the
    // rest for its own overhead): a quarter is taken early on purpose.
    std::uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    if (::getsockopt(fd, SOL_SOCKET, SO_MEMINFO, memory, &length) == 0
        && length >= (SK_MEMINFO_RCVBUF + 1) * sizeof(std::uint32_t))
        return memory[SK_MEMINFO_RCVBUF] > 0 && memory[SK_MEMINFO_RMEM_ALLOC] >= memory[SK_MEMINFO_RCVBUF] / 4;
    // A system that does not tell: the bytes unread.
    int unread = 0;
    int size = 0;
    length = sizeof size;
    if (::ioctl(fd, FIONREAD, &unread) != 0 || ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0)
        return false;
    return size > 0 && unread >= size / 4;
}

int LYPosixSocket::backlogAtMostBytes(int fd)
{
    int size = 0;
    socklen_t length = sizeof size;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0 || size <= 0)
        return 0;
    return int(std::min<long long>(static_cast<long long>(size) + largestSendBufferBytes(),
                                   std::numeric_limits<int>::max()));
}

int LYPosixSocket::largestSendBufferBytes()
{
    static const int largest = [] {
        long long low = 0, initial = 0, most = 0;
        if (FILE *f = std::fopen("/proc/sys/net/ipv4/tcp_wmem", "r")) {
            if (std::fscanf(f, "%lld %lld %lld", &low, &initial, &most) != 3)
                most = 0;
            std::fclose(f);
        }
        return int(std::clamp<long long>(most, 4 << 20, 1 << 30));
    }();
    return largest;
}

void LYPosixSocket::shutdownBoth(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
}

void LYPosixSocket::close(int fd)
{
    // Linux frees the descriptor even when close() is interrupted: never retry.
    ::close(fd);
}

} // namespace Rara
