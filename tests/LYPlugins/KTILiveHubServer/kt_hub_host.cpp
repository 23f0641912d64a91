// A lottery program that serves the room hub, as a process of its own, for
// rows that starve the serving program of descriptors. Serves the hub named
// in services.ini (ILiveBackend::open, writing its key file beside it), with
// its descriptor limit first set to argv[1] when given, prints
// "serving <port>", then answers each line on stdin with one line on stdout:
//   fill       opens /dev/null until that fails, keeping them: "filled <count>"
//   free       closes what fill opened: "freed <count>"
//   limit <n>  sets the descriptor limit to n: "limit <n>", or "limit failed"
//   starve     fill, then sets the limit below the descriptors the hub opened
//              when it began to serve, so that even the spare its listener
//              holds frees none that may be used (until it refused a peer,
//              and took its spare again where one was free):
//              "starved <count>", or "starve failed"
//   stats      "fds <open> failedAccepts <count> failedOpens <failed>/<tried>":
//              the descriptors open now, the hub's failed accepts so far, and
//              how many of a few opens of a regular file failed just now
//   quit       closes what fill opened, "bye", and exits 0
// Exits 3 when it cannot serve the hub.
#include "ILiveBackend.h"
#include "ILiveFakeHub.h"
#include "ILiveHubServer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kTriedOpens = 8;
// The descriptors below the hub's own, which it opens when it starts to
// serve. A starved program's limit stands here, not lower: poll() fails
// (EINVAL) when it watches more descriptors than the limit, and GLib's
// event loop then spins on it, answering nothing, so this leaves room for
// the standard three, the event loop's own and a few dozen peers'.
constexpr int kBelowTheHub = 32;

void answer(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool setLimit(rlim_t descriptors)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    limit.rlim_cur = descriptors;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Counted without opening one, which may not be had; those opened under a
// higher limit too.
int openDescriptors()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const int highest = int(std::min<rlim_t>(limit.rlim_max, 1 << 16));
    int open = 0;
    for (int fd = 0; fd < highest; ++fd)
        open += ::fcntl(fd, F_GETFD) != -1;
    return open;
}

// Of kTriedOpens opens of this program's own file, those that failed.
int failedOpens()
{
    int failed = 0;
    std::vector<int> opened;
    for (int i = 0; i < kTriedOpens; ++i) {
        const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            ++failed;
        else
            opened.push_back(fd);
    }
    for (int fd : opened)
        ::close(fd);
    return failed;
}

struct Host
{
    ILiveHubServer *server = nullptr;
    std::vector<int> filled;
    QByteArray pending;

    void fill()
    {
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            filled.push_back(fd);
    }

    void command(const QByteArray &line)
    {
        if (line == "fill") {
            fill();
            answer("filled " + QByteArray::number(int(filled.size())));
        } else if (line == "starve") {
            fill();
            answer(setLimit(kBelowTheHub) ? "starved " + QByteArray::number(int(filled.size()))
                                          : QByteArray("starve failed"));
        } else if (line == "free") {
            for (int fd : filled)
                ::close(fd);
            answer("freed " + QByteArray::number(int(filled.size())));
            filled.clear();
        } else if (line.startsWith("limit ")) {
            bool ok = false;
            const ulong descriptors = line.mid(6).toULong(&ok);
            answer(ok && setLimit(descriptors) ? "limit " + QByteArray::number(qulonglong(descriptors))
                                               : QByteArray("limit failed"));
        } else if (line == "stats") {
            const int failed = failedOpens();
            answer("fds " + QByteArray::number(openDescriptors()) + " failedAccepts "
                   + QByteArray::number(server->failedAccepts()) + " failedOpens " + QByteArray::number(failed) + "/"
                   + QByteArray::number(kTriedOpens));
        } else if (line == "quit") {
            // Going out, the sanitizers may still want a descriptor.
            for (int fd : filled)
                ::close(fd);
            filled.clear();
            answer("bye");
            QCoreApplication::exit(0);
        } else {
            answer("unknown " + line);
        }
    }

    void read()
    {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // The test went away.
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buffer, int(n));
        for (int end; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (!line.isEmpty())
                command(line);
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && !setLimit(rlim_t(QByteArray(argv[1]).toULong()))) {
        qWarning("host: cannot set the descriptor limit");
        return 3;
    }
    // The hub's descriptors are opened above kBelowTheHub.
    std::vector<int> below;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        below.push_back(fd);
        if (fd >= kBelowTheHub - 1)
            break;
    }
    QString error;
    const auto sdk = ILiveBackend::open(&error);
    for (int fd : below)
        ::close(fd);
    Host host;
    host.server = ILiveFakeHub::processHub()->findChild<ILiveHubServer *>();
    if (!sdk || !ILiveBackend::servesHub() || !host.server) {
        qWarning("host: does not serve the hub: %s", qPrintable(error));
        return 3;
    }
    // Its rows judge a program out of descriptors, not the door's wait: a
    // loaded machine's pause must not close the programs they seat there.
    host.server->setDoorWaitMs(60000);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&host] { host.read(); });
    // The undefined-behaviour sanitizer checks a type it meets the first
    // time through a pipe of its own: the hub's warning, and the notifier it
    // pauses while out of descriptors, are met before descriptors run out.
    qWarning() << "host: serving on port" << host.server->port();
    for (QSocketNotifier *n : host.server->findChildren<QSocketNotifier *>())
        n->setEnabled(n->isEnabled());
    answer("serving " + QByteArray::number(host.server->port()));
    return app.exec();
}
