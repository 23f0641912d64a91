#include "platform/LYInstanceLock.h"

#include "platform/LYAppDataFolder.h"
#include "platform/LYObjectName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Rara {

namespace {

QString lockFolder()
{
    return LYAppDataFolder::file(QStringLiteral("Deveruv/locks"));
}

bool makeFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (!LYAppDataFolder::makeFolder(QFileInfo(folder).absolutePath()))
        return false;
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // A link or another user's folder would let someone else decide where
    // the lock lives.
    return lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

} // namespace

LYInstanceLock::LYInstanceLock(const QString &key)
    : m_key(key)
{
}

LYInstanceLock::~LYInstanceLock()
{
    unlock();
}

QString LYInstanceLock::lockPath(const QString &key)
{
    const QByteArray name = LYObjectName::checked(key);
    if (name.isEmpty())
        return QString();
    return lockFolder() + QLatin1Char('/') + QString::fromUtf8(name) + QLatin1String(".lock");
}

bool LYInstanceLock::tryLock()
{
    if (m_fd >= 0)
        return true;
    const QString path = lockPath(m_key);
    if (path.isEmpty() || !makeFolder(lockFolder()))
        return false;
    const QByteArray file = QFile::encodeName(path);
    const int fd = open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // The lock counts only while its file is still the one of that name: a
    // file removed and made anew would otherwise let a second holder in.
    struct stat locked {}, named {};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &locked) != 0 || stat(file.constData(), &named) != 0
        || locked.st_ino != named.st_ino || locked.st_dev != named.st_dev) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void LYInstanceLock::unlock()
{
    if (m_fd < 0)
        return;
    // The file stays: removing it could let two programs lock two files of
    // the same name.
    ::close(m_fd);
    m_fd = -1;
}

bool LYInstanceLock::isHeld(const QString &key)
{
    LYInstanceLock probe(key);
    return !probe.tryLock();
}

} // namespace Rara
