#include "ILiveHubKey.h"

#include "platform/LYAppDataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kKeyBytes = 32;

QString why(const char *step)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
}

bool isKey(const QByteArray &text)
{
    if (text.size() != 2 * kKeyBytes)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

QString folderPath()
{
    return Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/hub"));
}

QByteArray fileName(quint16 port)
{
    return QStringLiteral("hub-%1.key").arg(port).toLatin1();
}

// The key folder itself, never what a link there points at.
int openFolder(const QString &folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Closes a descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Deeper than this, what another user planted stays: each step down holds a
// descriptor.
constexpr int kMostDepth = 32;

bool removeEntry(int parent, const char *name, int depth);

// Removes what it can of all in the folder open as fd (which it closes),
// never following a link.
void empty(int fd, int depth)
{
    DIR *listing = ::fdopendir(fd);
    if (!listing) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // Named first, removed after: a listing need not hold while it changes.
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    for (const std::string &name : names)
        removeEntry(::dirfd(listing), name.c_str(), depth + 1);
    ::closedir(listing);
}

// Removes name in the folder open as parent, a folder with all in it.
bool removeEntry(int parent, const char *name, int depth)
{
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR || depth >= kMostDepth)
        return false;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    empty(fd, depth);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

} // namespace

QByteArray ILiveHubKey::make()
{
    quint32 words[kKeyBytes / 4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), kKeyBytes).toHex();
}

QString ILiveHubKey::path(quint16 port)
{
    return folderPath() + QLatin1Char('/') + QString::fromLatin1(fileName(port));
}

bool ILiveHubKey::write(quint16 port, const QByteArray &key, QString *error)
{
    const QString folder = folderPath();
    const QString programs = QFileInfo(folder).absolutePath();
    // The programs' folder is shut to others' writes (they could move the key
    // folder away) and keeps the rest of its mode: other programs' files
    // live there. The key's own folder is made 0700 whatever the umask.
    if (!Rara::LYAppDataFolder::makeFolder(programs)
        || (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)) {
        if (error)
            *error = QStringLiteral("the folder %1 could not be made").arg(folder);
        return false;
    }
    const Descriptor dir(openFolder(folder));
    if (dir.get() < 0) {
        if (error) {
            *error = errno == ELOOP || errno == ENOTDIR
                         ? QStringLiteral("the hub's key folder %1 is not a folder but a link or a file").arg(folder)
                         : why("the hub's key folder could not be opened");
        }
        return false;
    }
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0) {
        if (error)
            *error = why("the hub's key folder could not be looked at");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        if (error)
            *error = QStringLiteral("the hub's key folder %1 belongs to another user").arg(folder);
        return false;
    }
    if ((st.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0) {
        if (error)
            *error = why("the hub's key folder could not be shut to other users");
        return false;
    }
    // Whatever is in a folder others could write in may be theirs (a link to
    // a file of the user's they may write, a FIFO): once it is shut, none of
    // it stays. Only keys live here, and a hub's program writes its own.
    if ((st.st_mode & 022) != 0)
        empty(::dup(dir.get()), 0);
    // Made 0600 under a name nobody else uses, then put in place whole.
    const QByteArray name = fileName(port);
    const QByteArray temporary = name + QStringLiteral(".%1.%2")
                                            .arg(::getpid())
                                            .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))
                                            .toLatin1();
    const int fd = ::openat(dir.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = why("the hub's key file could not be made");
        return false;
    }
    const QByteArray text = key + '\n';
    qint64 done = 0;
    bool written = ::fchmod(fd, 0600) == 0;
    while (written && done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? n : 0;
    }
    if (!written && error)
        *error = why("the hub's key file could not be written");
    if (::close(fd) != 0 && written) {
        written = false;
        if (error)
            *error = why("the hub's key file could not be written");
    }
    // A folder at the key's path goes as a file there would.
    if (written && ::renameat(dir.get(), temporary.constData(), dir.get(), name.constData()) != 0
        && !((errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST)
             && removeEntry(dir.get(), name.constData(), 0)
             && ::renameat(dir.get(), temporary.constData(), dir.get(), name.constData()) == 0)) {
        written = false;
        if (error)
            *error = why("the hub's key file could not be put in place");
    }
    if (!written)
        ::unlinkat(dir.get(), temporary.constData(), 0);
    return written;
}

QByteArray ILiveHubKey::read(quint16 port)
{
    // A key counts only in a folder of the user's that no one else may
    // enter, and only from a regular file of the user's with one link that
    // no one else may read or write: another user may have linked a file of
    // the user's that it may write into the folder while it was open. A
    // FIFO planted there must not hold the program in its open.
    const Descriptor dir(openFolder(folderPath()));
    struct stat st {};
    if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return QByteArray();
    const Descriptor fd(::openat(dir.get(), fileName(port).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return QByteArray();
    QByteArray text;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1
        && (st.st_mode & 077) == 0 && st.st_size <= 2 * kKeyBytes + 2) {
        text.resize(2 * kKeyBytes + 2);
        ssize_t n;
        do
            n = ::read(fd.get(), text.data(), size_t(text.size()));
        while (n < 0 && errno == EINTR);
        text.resize(n > 0 ? int(n) : 0);
    }
    text = text.trimmed();
    return isKey(text) ? text : QByteArray();
}

bool ILiveHubKey::same(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char differ = 0;
    for (int i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return differ == 0;
}
