// Another user's flood of connections to the room hub, as a process of its
// own: opens argv[2] connections a second to 127.0.0.1:argv[1] for argv[3]
// seconds, or until its input closes, and holds each until the hub closes
// it. What each connection sends
// is argv[4]:
//   silent   nothing (the default)
//   hello    a well-formed hello with a random nonce, then nothing
//   trickle  the same hello, a byte every 100 ms
//   mix      the three in turn
// Prints "connections <made> closed <closed by the hub>" when done.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

enum Shape { Silent, Hello, Trickle };

// A packet of the hub's wire: the header's length and the payload's (none),
// big-endian, then the header.
std::string hello(std::mt19937_64 &random)
{
    static const char hex[] = "0123456789abcdef";
    std::string header = "{\"nonce\":\"";
    for (int i = 0; i < 64; ++i)
        header += hex[random() & 15];
    header += "\",\"op\":\"hello\"}";
    const uint32_t length = htonl(uint32_t(header.size()));
    std::string packet(8, '\0');
    std::memcpy(&packet[0], &length, 4);
    return packet + header;
}

struct Connection
{
    Shape shape;
    std::string bytes; // what is left to send
    Clock::time_point next;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    const int port = std::atoi(argv[1]);
    const int perSecond = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    const std::string mode = argc > 4 ? argv[4] : "silent";
    if (mode != "silent" && mode != "hello" && mode != "trickle" && mode != "mix")
        return 2;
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

    std::mt19937_64 random(std::random_device{}());
    std::vector<pollfd> open;
    std::vector<Connection> sending;
    long made = 0;
    long closed = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        // The caller closes the input to end the flood early.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 0) > 0) {
            char c;
            if (::read(STDIN_FILENO, &c, 1) <= 0)
                break;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        while (made < static_cast<long>(elapsed * perSecond)) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            const Shape shape = mode == "hello" ? Hello : mode == "trickle" ? Trickle : mode == "mix" ? Shape(made % 3) : Silent;
            ++made;
            if (::connect(fd, reinterpret_cast<sockaddr *>(&hub), sizeof hub) != 0 && errno != EINPROGRESS) {
                ::close(fd);
                continue;
            }
            open.push_back({fd, short(shape == Silent ? POLLIN : POLLIN | POLLOUT), 0});
            sending.push_back({shape, shape == Silent ? std::string() : hello(random), Clock::now()});
        }
        ::poll(open.data(), open.size(), 1);
        const auto now = Clock::now();
        for (size_t i = 0; i < open.size();) {
            bool gone = false;
            if (open[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                // The hub's challenge is read and dropped; a close ends the connection.
                char buffer[4096];
                const ssize_t got = ::recv(open[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                gone = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            }
            Connection &c = sending[i];
            if (!gone && !c.bytes.empty() && (open[i].revents & POLLOUT || c.shape == Trickle) && now >= c.next) {
                const size_t n = c.shape == Trickle ? 1 : c.bytes.size();
                const ssize_t sent = ::send(open[i].fd, c.bytes.data(), n, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (sent > 0) {
                    c.bytes.erase(0, size_t(sent));
                    c.next = now + std::chrono::milliseconds(100);
                }
                if (c.bytes.empty() || c.shape == Trickle)
                    open[i].events = POLLIN;
            }
            if (gone) {
                ::close(open[i].fd);
                ++closed;
                open[i] = open.back();
                open.pop_back();
                sending[i] = std::move(sending.back());
                sending.pop_back();
                continue;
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
