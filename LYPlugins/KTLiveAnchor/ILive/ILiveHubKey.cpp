#include "ILiveHubKey.h"

#include "platform/LYAppDataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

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
    // The programs' folder keeps the mode it has: other programs' files live
    // there. The key's own folder is made 0700 whatever the umask.
    if (!QDir().mkpath(programs)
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
    if (written && ::renameat(dir.get(), temporary.constData(), dir.get(), name.constData()) != 0) {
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
    // enter, and only from a regular file of the user's; a FIFO planted
    // there must not hold the program in its open.
    const Descriptor dir(openFolder(folderPath()));
    struct stat st {};
    if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return QByteArray();
    const Descriptor fd(::openat(dir.get(), fileName(port).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return QByteArray();
    QByteArray text;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && st.st_size <= 2 * kKeyBytes + 2) {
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
