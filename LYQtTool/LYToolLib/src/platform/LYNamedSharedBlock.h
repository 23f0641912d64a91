#pragma once

#include "LYToolLibGlobal.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace Rara {

// Named shared memory, the Linux form of a named file mapping on the paging
// file: a POSIX shared-memory object "/Deveruv-<uid>-<name>", mode 0600.
//
// The user id in the object name keeps users apart, as session-local names
// do on Windows; an object of that name that another user owns, or that
// others may read, is refused rather than used.
//
// Nobody removes the object while programs run: the main program and the
// writers start and stop in any order, and all of them must keep meeting in
// the same block (on Windows it lives while any of them holds it). It is a
// page in /dev/shm, removed by the system when the user's last session ends
// or at reboot; remove() exists for tests.
class LYTOOLLIB_EXPORT LYNamedSharedBlock
{
public:
    // The POSIX object name for a caller's name; empty when the name is bad.
    static QByteArray objectName(const QString &name);

    // Creates the object with the given size, or opens the existing one.
    // Returns a descriptor, or -1 when the name is bad or the object cannot
    // be created, opened or sized.
    static int createOrOpen(const QString &name, std::size_t size);

    // Maps size bytes from offset 0, readable and writable; null on failure.
    static char *map(int handle, std::size_t size);
    static void unmap(char *view, std::size_t size);
    static void close(int handle);

    // What both twin block classes do: the first call creates or opens the
    // block and maps it; later calls give the same view whatever the name.
    // A handle whose mapping failed is kept, so a later call retries the view.
    static char *openView(const QString &name, std::size_t size, int &handle, char *&view);
    // Unmaps and closes what openView left in handle and view.
    static void release(int &handle, char *&view, std::size_t size);

    // Removes the named object; true when it existed and is gone.
    static bool remove(const QString &name);
};

} // namespace Rara
