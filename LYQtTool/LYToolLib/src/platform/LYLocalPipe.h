#pragma once

#include "LYToolLibGlobal.h"

#include <QByteArray>
#include <QString>

#include <string>

#include <atomic>
#include <functional>

namespace Rara {

// Named pipes, Linux form: Unix stream sockets in a private folder, 0700,
// $XDG_RUNTIME_DIR/Deveruv-pipes when that is set, else
// <app-data>/Deveruv/pipes. Both ends check that the peer runs as the same
// user. A Windows pipe name "\\.\pipe\<name>" and a plain "<name>" name the
// same pipe.
//
// One server per name: a lock file beside the socket is held while the
// server lives, so a second server of that name fails, and a socket file
// left by a crashed server is replaced. The server removes both files when
// it goes (a crashed one leaves them for the next server of that name). All calls return -1/false on
// failure; blocking calls also end when the given waker is woken.
class LYTOOLLIB_EXPORT LYLocalPipe
{
public:
    struct Listener {
        int fd = -1;
        int lockFd = -1;
        QByteArray path;
        unsigned long long inode = 0;
    };

    // The private folder, created 0700 when missing; empty when it is not
    // usable (not a folder, a link, or owned by someone else).
    static QString folder();
    // The socket's path for a pipe name; empty when the name is bad or the
    // path would not fit a socket address.
    static QByteArray socketPath(const QString &name);

    static bool listen(const QString &name, Listener *out);
    // Waits for one peer of this user (other users' peers are turned away).
    static int acceptPeer(const Listener &listener, int waker);
    // Stops taking peers: closes the listening socket and removes its file.
    static void stopListening(Listener *listener);
    // Releases the server's name (the lock), after stopListening.
    static void release(Listener *listener);

    // Connects to the server of a name; fails at once when there is none.
    static int connectTo(const QString &name);

    static bool peerIsSameUser(int fd);
    // Blocks until bytes arrive; the count, 0 when the peer closed, -1 on
    // failure or when woken.
    static long long readSome(int fd, int waker, char *buffer, long long max);
    static bool writeAll(int fd, const char *data, long long size);
    // What both pipe ends do to send: the count written, -1 when the end is
    // not connected, -2 when the write fails (with the system's lines).
    static int sendAll(bool connected, int fd, const std::string &data);

    // Reads chunks of 1 to 1024 bytes and hands each to callback, with a
    // zero byte after it in the buffer (not counted), while running is set;
    // ends when a read fails, the peer closes or the waker fires.
    static void receiveLoop(int fd, int waker, const std::atomic<bool> &running,
                            const std::function<void(char *, int)> &callback);

    static int makeWaker();
    static void wake(int waker);
    static void closeFd(int fd);
};

} // namespace Rara
