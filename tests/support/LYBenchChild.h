#pragma once

// A benchmark row run in a child process of its own, so that it starts with
// nothing of the rows before it (threads, memory, sockets): the parent starts
// no Qt at all, the child runs the row in a QCoreApplication and hands its
// figures back through a pipe.

#include <QCoreApplication>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <type_traits>

namespace LYTest {

// Qt's own lines in a benchmark child: warnings and worse only, to stderr.
inline void quietBenchLog(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Figures: a plain struct of numbers with `char error[N]`, empty when the row
// measured.
template <class Figures>
Figures failedFigures(const char *why)
{
    Figures f;
    std::snprintf(f.error, sizeof f.error, "%s", why);
    return f;
}

template <class Figures>
Figures inChildProcess(const char *program, const std::function<Figures()> &row)
{
    static_assert(std::is_trivially_copyable<Figures>::value, "the figures cross a pipe as bytes");
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return failedFigures<Figures>("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        Figures f;
        {
            int argc = 1;
            QByteArray name(program);
            char *argv[] = {name.data(), nullptr};
            QCoreApplication app(argc, argv);
            qInstallMessageHandler(quietBenchLog);
            f = row();
        }
        const bool sent = write(pipeEnds[1], &f, sizeof f) == ssize_t(sizeof f);
        _exit(sent ? 0 : 1);
    }
    close(pipeEnds[1]);
    Figures f;
    const bool got = child > 0 && read(pipeEnds[0], &f, sizeof f) == ssize_t(sizeof f);
    close(pipeEnds[0]);
    int status = 0;
    const bool exited =
        child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return got && exited ? f : failedFigures<Figures>("the child process failed");
}

} // namespace LYTest
