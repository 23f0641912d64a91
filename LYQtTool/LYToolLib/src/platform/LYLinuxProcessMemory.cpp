/*
 * Reads memory load and process ids from /proc, raises capabilities, and asks the kernel to page
 * out another process's memory. enableDebugPrivilege() comes before emptyWorkingSet() where other
 * users' processes are to be reached, since the kernel checks the caller's rights at each trim.
 * The methods share no state; results go through pointers and failure is a false return.
 */
#include "platform/LYLinuxProcessMemory.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Rara {

namespace {

// Finds the line starting with key and returns its number, or -1 when there is none, which the
// caller can tell from a real 0.
qint64 meminfoKiB(const QByteArray &text, const char *key)
{
    const QRegularExpression re(QStringLiteral("^%1:\\s+(\\d+)").arg(QLatin1String(key)),
                                QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(text));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

} // namespace

bool LYLinuxProcessMemory::memoryLoad(int *percent)
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = f.readAll();
    const qint64 total = meminfoKiB(text, "MemTotal");
    const qint64 available = meminfoKiB(text, "MemAvailable");
    // A total of 0 would divide by zero below, while 0 available is a valid reading. With 16000
    // total and 4000 available the load is 12000 * 100 / 16000 = 75.
    if (total <= 0 || available < 0)
        return false;
    *percent = int(qBound<qint64>(0, (total - available) * 100 / total, 100));
    return true;
}

bool LYLinuxProcessMemory::enableDebugPrivilege()
{
    // Raise what the process is permitted to: reading other processes and
    // advising their memory.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // Capabilities sit in 32-bit words, hence the division for the word and the remainder for the
    // bit. A bit is raised just where it is already permitted, because capset refuses an effective
    // bit outside the permitted set.
    for (int cap : {CAP_SYS_PTRACE, CAP_SYS_NICE}) {
        const quint32 bit = 1u << (cap % 32);
        if (data[cap / 32].permitted & bit)
            data[cap / 32].effective |= bit;
    }
    if (syscall(SYS_capset, &header, data) != 0)
        return false;
    // Success is judged by CAP_SYS_PTRACE alone; a missing CAP_SYS_NICE does not show in the
    // result.
    return data[CAP_SYS_PTRACE / 32].effective & (1u << (CAP_SYS_PTRACE % 32));
}

bool LYLinuxProcessMemory::processIds(QList<qint64> *pids)
{
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Processes are the folders with numeric names; others, such as "sys", fail the conversion.
    // Ids are appended to what the list already holds.
    for (const QString &n : names) {
        bool ok = false;
        const qint64 pid = n.toLongLong(&ok);
        if (ok && pid > 0)
            pids->append(pid);
    }
    return !pids->isEmpty();
}

bool LYLinuxProcessMemory::emptyWorkingSet(qint64 pid)
{
    // Called directly: the C library's declaration lacks C linkage for C++.
    const int fd = int(syscall(SYS_pidfd_open, pid_t(pid), 0u));
    if (fd < 0)
        return false;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (maps.open(QIODevice::ReadOnly)) {
        while (!maps.atEnd()) {
            const QByteArray line = maps.readLine();
            // A line starts "start-end perms", both addresses in hex: "1000-3000 r--p" gives a
            // range of 0x2000 bytes.
            const int dash = line.indexOf('-');
            const int space = line.indexOf(' ');
            if (dash <= 0 || space <= dash)
                continue;
            bool ok1 = false, ok2 = false;
            const quint64 start = line.left(dash).toULongLong(&ok1, 16);
            const quint64 end = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
            if (!ok1 || !ok2 || end <= start || line.contains("[vsyscall]"))
                continue;
            iovec range{reinterpret_cast<void *>(start), size_t(end - start)};
            // Regions the kernel refuses (locked, special) are simply left.
            process_madvise(fd, &range, 1, MADV_PAGEOUT, 0);
        }
    }
    ::close(fd);
    return true;
}

} // namespace Rara
