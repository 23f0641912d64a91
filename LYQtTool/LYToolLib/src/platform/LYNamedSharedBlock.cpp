/*
 * Lets processes of one user share a block of memory found by name. openView() chains the steps:
 * name to object, object to descriptor, descriptor to mapping; release() undoes the last two and
 * leaves the object in place. The caller owns handle and view, which must start as -1 and null.
 */
#include "platform/LYNamedSharedBlock.h"

#include "platform/LYObjectName.h"

#include <QDebug>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Rara {

QByteArray LYNamedSharedBlock::objectName(const QString &name)
{
    const QByteArray checked = LYObjectName::checked(name);
    if (checked.isEmpty())
        return QByteArray();
    // User 1000 asking for "demo" gets "/Deveruv-1000-demo".
    return "/Deveruv-" + QByteArray::number(static_cast<qulonglong>(geteuid())) + '-' + checked;
}

int LYNamedSharedBlock::createOrOpen(const QString &name, std::size_t size)
{
    const QByteArray object = objectName(name);
    if (object.isEmpty()) {
        qWarning() << "shared block: refused a bad name";
        return -1;
    }
    // Exclusive creation comes first; if the object exists, the second call opens it without
    // creating.
    int fd = shm_open(object.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST)
        fd = shm_open(object.constData(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        qWarning() << "shared block: open failed, errno" << errno;
        return -1;
    }
    struct stat st {};
    // The mask covers group and others: mode 0644 leaves 044 and is refused, 0600 leaves 0. The
    // test also runs on an object just created.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        qWarning() << "shared block: refused an object not private to this user";
        ::close(fd);
        return -1;
    }
    // A block just created by another process may not be sized yet; growing
    // it here is the same act that process is about to do.
    if (static_cast<std::size_t>(st.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0) {
        qWarning() << "shared block: sizing failed, errno" << errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

char *LYNamedSharedBlock::map(int handle, std::size_t size)
{
    if (handle < 0)
        return nullptr;
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char *>(p);
}

void LYNamedSharedBlock::unmap(char *view, std::size_t size)
{
    if (view)
        munmap(view, size);
}

void LYNamedSharedBlock::close(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

bool LYNamedSharedBlock::remove(const QString &name)
{
    const QByteArray object = objectName(name);
    return !object.isEmpty() && shm_unlink(object.constData()) == 0;
}

char *LYNamedSharedBlock::openView(const QString &name, std::size_t size, int &handle, char *&view)
{
    if (view)
        return view;
    // A handle kept from an earlier call is mapped again without reopening, so name matters just
    // while handle is negative.
    if (handle < 0) {
        handle = createOrOpen(name, size);
        if (handle < 0)
            return nullptr;
    }
    view = map(handle, size);
    return view;
}

// Size must be the one given to openView(), since munmap needs the mapped length. Resetting both
// variables makes a second call harmless and lets openView() start anew.
void LYNamedSharedBlock::release(int &handle, char *&view, std::size_t size)
{
    unmap(view, size);
    view = nullptr;
    close(handle);
    handle = -1;
}

} // namespace Rara
