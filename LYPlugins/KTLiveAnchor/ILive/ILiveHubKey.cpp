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

} // namespace

QByteArray ILiveHubKey::make()
{
    quint32 words[kKeyBytes / 4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), kKeyBytes).toHex();
}

QString ILiveHubKey::path(quint16 port)
{
    return Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/hub-%1.key").arg(port));
}

bool ILiveHubKey::write(quint16 port, const QByteArray &key, QString *error)
{
    const QString file = path(port);
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("the folder %1 could not be made").arg(folder);
        return false;
    }
    // Made 0600 under a name nobody else uses, then put in place whole.
    const QByteArray temporary = QFile::encodeName(QStringLiteral("%1.%2.%3")
                                                       .arg(file)
                                                       .arg(::getpid())
                                                       .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0')));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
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
    if (written && ::rename(temporary.constData(), QFile::encodeName(file).constData()) != 0) {
        written = false;
        if (error)
            *error = why("the hub's key file could not be put in place");
    }
    if (!written)
        ::unlink(temporary.constData());
    return written;
}

QByteArray ILiveHubKey::read(quint16 port)
{
    const int fd = ::open(QFile::encodeName(path(port)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return QByteArray();
    struct stat st {};
    QByteArray text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 2 * kKeyBytes + 2) {
        text.resize(2 * kKeyBytes + 2);
        ssize_t n;
        do
            n = ::read(fd, text.data(), size_t(text.size()));
        while (n < 0 && errno == EINTR);
        text.resize(n > 0 ? int(n) : 0);
    }
    ::close(fd);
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
