// Another user's flood of connections to the room hub, as a process of its
// own: opens argv[2] connections a second to 127.0.0.1:argv[1] for argv[3]
// seconds, sends nothing on them and holds each until the hub closes it.
// Prints "connections <made> closed <closed by the hub>" when done.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    const int port = std::atoi(argv[1]);
    const int perSecond = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    // The flood holds what the hub does not close.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    sockaddr_in hub{};
    hub.sin_family = AF_INET;
    hub.sin_port = htons(static_cast<uint16_t>(port));
    hub.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    std::vector<pollfd> open;
    long made = 0;
    long closed = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        while (made < static_cast<long>(elapsed * perSecond)) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            ++made;
            if (::connect(fd, reinterpret_cast<sockaddr *>(&hub), sizeof hub) != 0 && errno != EINPROGRESS) {
                ::close(fd);
                continue;
            }
            open.push_back({fd, POLLIN, 0});
        }
        ::poll(open.data(), open.size(), 1);
        for (size_t i = 0; i < open.size();) {
            if (open[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char byte;
                if (::recv(open[i].fd, &byte, 1, MSG_DONTWAIT) <= 0) {
                    ::close(open[i].fd);
                    ++closed;
                    open[i] = open.back();
                    open.pop_back();
                    continue;
                }
            }
            open[i].revents = 0;
            ++i;
        }
    }
    for (const pollfd &p : open)
        ::close(p.fd);
    std::printf("connections %ld closed %ld\n", made, closed);
    return 0;
}
