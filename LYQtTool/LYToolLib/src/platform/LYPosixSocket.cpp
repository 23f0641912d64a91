#include "LYPosixSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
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
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

bool LYPosixSocket::connectTo(int fd, std::uint32_t address, int port)
{
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = address;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0)
        return true;
    if (errno != EINTR)
        return false;
    // An interrupted connect goes on in the background: wait for its outcome.
    pollfd p{fd, POLLOUT, 0};
    int r;
    do {
        r = ::poll(&p, 1, -1);
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return false;
    int error = 0;
    socklen_t len = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

LYPosixSocket::Readiness LYPosixSocket::waitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r < 0)
        return errno == EINTR ? Readiness::Idle : Readiness::Failed;
    if (r == 0)
        return Readiness::Idle;
    if (p.revents & POLLNVAL)
        return Readiness::Failed;
    // Hang-up and errors count as readable: recv() then reports 0 or -1.
    return (p.revents & (POLLIN | POLLHUP | POLLERR)) ? Readiness::Readable : Readiness::Idle;
}

int LYPosixSocket::receive(int fd, char *buffer, int len)
{
    ssize_t n;
    do {
        n = ::recv(fd, buffer, static_cast<size_t>(len), 0);
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int LYPosixSocket::send(int fd, const char *data, int len)
{
    ssize_t n;
    do {
        n = ::send(fd, data, static_cast<size_t>(len), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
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
