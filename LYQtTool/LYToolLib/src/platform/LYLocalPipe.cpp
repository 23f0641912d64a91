/*
 * Carries bytes between two processes of one user over Unix stream sockets whose paths are derived
 * from a pipe name. A server calls listen(), then acceptPeer(), and ends with release(); a client
 * calls connectTo(), and both then use the same read and write calls on the descriptor they got.
 * The Listener holds the server's socket, its lock and the identity of its socket file. Blocking
 * waits also watch a waker descriptor, so another thread can end them.
 */
#include "platform/LYLocalPipe.h"

#include "platform/LYAppDataFolder.h"
#include "platform/LYObjectName.h"

#include <QDebug>
#include <QDir>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Rara {

namespace {

// Accepts a real folder owned by this user and tightens its mode, so 0755 becomes 0700. lstat does
// not follow links, so a link fails the folder test.
bool usableFolder(const QByteArray &path, bool create)
{
    struct stat st {};
    if (lstat(path.constData(), &st) != 0) {
        if (!create || errno != ENOENT)
            return false;
        // EEXIST means another process made it in between; the second lstat then examines what is
        // there.
        if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (lstat(path.constData(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QString stripWindowsPrefix(const QString &name)
{
    static const QString prefix = QStringLiteral("\\\\.\\pipe\\");
    if (name.startsWith(prefix, Qt::CaseInsensitive))
        return name.mid(prefix.size());
    return name;
}

// Refuses an empty path, so callers can pass socketPath()'s result unchecked; a zeroed sun_path
// would otherwise name an abstract socket. The size test keeps one byte for the terminating zero.
bool fillAddress(const QByteArray &path, sockaddr_un *addr)
{
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof(addr->sun_path))
        return false;
    std::memcpy(addr->sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

// Waits until fd is readable; false on failure or when the waker fired.
bool waitReadable(int fd, int waker)
{
    for (;;) {
        // Without a waker just the first entry is polled, and the wait has no time limit.
        pollfd fds[2] = {{fd, POLLIN, 0}, {waker, POLLIN, 0}};
        const int n = poll(fds, waker >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // The waker is looked at first, so a stop request wins even when data is waiting.
        if (waker >= 0 && fds[1].revents)
            return false;
        // Any event counts, hang-up and error included, so that the following recv or accept
        // reports what happened.
        if (fds[0].revents)
            return true;
    }
}

} // namespace

QString LYLocalPipe::folder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // Both ends compute the folder from their own environment, so they meet only when it resolves
    // to the same place. Once the runtime folder is accepted there is no falling back: an unusable
    // Deveruv-pipes gives an empty result.
    if (!runtime.isEmpty() && usableFolder(runtime, false)) {
        const QByteArray dir = runtime + "/Deveruv-pipes";
        return usableFolder(dir, true) ? QString::fromLocal8Bit(dir) : QString();
    }
    const QString deveruv = LYAppDataFolder::file(QStringLiteral("Deveruv"));
    if (!LYAppDataFolder::makeFolder(deveruv))
        return QString();
    const QByteArray dir = QFile::encodeName(deveruv + QStringLiteral("/pipes"));
    return usableFolder(dir, true) ? QFile::decodeName(dir) : QString();
}

QByteArray LYLocalPipe::socketPath(const QString &name)
{
    const QByteArray checked = LYObjectName::checked(stripWindowsPrefix(name));
    if (checked.isEmpty())
        return QByteArray();
    const QString dir = folder();
    if (dir.isEmpty())
        return QByteArray();
    // With the 108 bytes Linux gives sun_path, the longest path accepted is 102 bytes: 102 + 5 =
    // 107 leaves room for the final zero.
    const QByteArray path = QFile::encodeName(dir) + '/' + checked;
    // The lock file adds ".lock"; both must fit.
    if (path.size() + 5 >= static_cast<int>(sizeof(sockaddr_un::sun_path)))
        return QByteArray();
    return path;
}

bool LYLocalPipe::listen(const QString &name, Listener *out)
{
    *out = Listener();
    const QByteArray path = socketPath(name);
    sockaddr_un addr;
    if (!fillAddress(path, &addr)) {
        qWarning() << "local pipe: refused a bad name";
        return false;
    }
    const QByteArray lockPath = path + ".lock";
    const int lockFd = open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The lock counts only while its file is still the one of that name
    // (a departing server removes it after letting go).
    struct stat locked {}, named {};
    if (lockFd < 0 || flock(lockFd, LOCK_EX | LOCK_NB) != 0 || fstat(lockFd, &locked) != 0
        || stat(lockPath.constData(), &named) != 0 || locked.st_ino != named.st_ino || locked.st_dev != named.st_dev) {
        qWarning() << "local pipe: the name is in use";
        closeFd(lockFd);
        return false;
    }
    // Holding the lock, any socket file left here is a dead server's.
    unlink(path.constData());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || ::listen(fd, 1) != 0) {
        qWarning() << "local pipe: listen failed, errno" << errno;
        closeFd(fd);
        // Removed while the lock is still held, so this cannot delete a lock file that a later
        // server has taken.
        unlink(lockPath.constData());
        closeFd(lockFd);
        return false;
    }
    struct stat st {};
    stat(path.constData(), &st);
    out->fd = fd;
    out->lockFd = lockFd;
    out->path = path;
    out->inode = st.st_ino;
    return true;
}

// Returns a connected descriptor that the caller must close, or -1 once the waker fires or
// accepting fails for good. A peer that vanished before being accepted (ECONNABORTED) just leads
// back to waiting.
int LYLocalPipe::acceptPeer(const Listener &listener, int waker)
{
    while (listener.fd >= 0 && waitReadable(listener.fd, waker)) {
        const int fd = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED)
                continue;
            return -1;
        }
        if (peerIsSameUser(fd))
            return fd;
        qWarning() << "local pipe: turned away a peer of another user";
        closeFd(fd);
    }
    return -1;
}

// Leaves lockFd alone, so the name stays taken until release(). Connections already accepted have
// their own descriptors and go on working.
void LYLocalPipe::stopListening(Listener *listener)
{
    if (listener->fd < 0)
        return;
    closeFd(listener->fd);
    listener->fd = -1;
    // Remove the socket file only while it is still ours.
    struct stat st {};
    // The inode noted in listen() tells our socket file from one since made under the same path.
    if (stat(listener->path.constData(), &st) == 0 && st.st_ino == listener->inode)
        unlink(listener->path.constData());
}

void LYLocalPipe::release(Listener *listener)
{
    stopListening(listener);
    // Unlinking comes before closing, thus under the lock. A server that opened the old file and
    // locks it afterwards finds that the name no longer leads to it, and gives up in listen().
    if (listener->lockFd >= 0)
        unlink((listener->path + ".lock").constData());
    closeFd(listener->lockFd);
    listener->lockFd = -1;
}

int LYLocalPipe::connectTo(const QString &name)
{
    sockaddr_un addr;
    if (!fillAddress(socketPath(name), &addr))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || !peerIsSameUser(fd)) {
        closeFd(fd);
        return -1;
    }
    return fd;
}

// The kernel supplies these credentials, not the peer: a server sees who connected, a client sees
// who called listen.
bool LYLocalPipe::peerIsSameUser(int fd)
{
    ucred cred {};
    socklen_t len = sizeof(cred);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof(cred)
        && cred.uid == geteuid();
}

long long LYLocalPipe::readSome(int fd, int waker, char *buffer, long long max)
{
    if (fd < 0 || !waitReadable(fd, waker))
        return -1;
    for (;;) {
        const ssize_t n = recv(fd, buffer, static_cast<size_t>(max), 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// send may take part of the data: if 4 of 10 bytes go, the next round sends 6 from data + 4. No
// waker is watched here, so a peer that does not read can hold the call.
bool LYLocalPipe::writeAll(int fd, const char *data, long long size)
{
    if (fd < 0)
        return false;
    long long done = 0;
    while (done < size) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE would by
        // default end the process.
        const ssize_t n = send(fd, data + done, static_cast<size_t>(size - done), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

void LYLocalPipe::receiveLoop(int fd, int waker, const std::atomic<bool> &running,
                              const std::function<void(char *, int)> &callback)
{
    // One byte more than a read may fill, so buffer[n] is in range even for n = 1024.
    char buffer[1024 + 1];
    // The flag is looked at between reads only; to stop a loop blocked in readSome(), clear it and
    // then wake the waker. Chunks follow the stream, not the sender's writes, so a callback must
    // join or split messages itself, and copy what it keeps because the buffer is reused.
    while (running) {
        std::memset(buffer, 0, sizeof(buffer));
        const long long n = readSome(fd, waker, buffer, 1024);
        if (n <= 0) {
            qDebug() << "recvPipeData error";
            return;
        }
        // Only the size: what the peer sends may be private.
        qDebug() << "recvPipeData bytes:" << n;
        buffer[n] = 0;
        if (callback)
            callback(buffer, static_cast<int>(n));
    }
}

int LYLocalPipe::makeWaker()
{
    // Non-blocking, so wake() can never hang on a full counter; the descriptor is readable then
    // anyway.
    return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void LYLocalPipe::wake(int waker)
{
    if (waker < 0)
        return;
    const uint64_t one = 1;
    // The counter is never read, so the waker stays readable for good.
    while (write(waker, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

void LYLocalPipe::closeFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

int LYLocalPipe::sendAll(bool connected, int fd, const std::string &data)
{
    if (!connected)
        return -1;
    // The count is returned as int, so a larger size is refused before any byte is sent.
    if (data.size() > static_cast<size_t>(INT_MAX)
        || !writeAll(fd, data.data(), static_cast<long long>(data.size()))) {
        qDebug().noquote() << "Write failed!\n";
        return -2;
    }
    qDebug() << "sendPipeData bytes:" << data.size();
    return static_cast<int>(data.size());
}

} // namespace Rara
