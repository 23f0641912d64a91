/*
 * Splits a moment into whole seconds and nanoseconds for the kernel, and reports an invalid moment
 * or a refusal as false.
 */
#include "platform/LYSystemClock.h"

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace Rara {

bool LYSystemClock::setDateTime(const QDateTime &moment)
{
    if (!moment.isValid())
        return false;
    const qint64 ms = moment.toMSecsSinceEpoch();
    timespec ts{};
    // 1500 ms becomes 1 s and 500000000 ns.
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    if (clock_settime(CLOCK_REALTIME, &ts) != 0) {
        qDebug() << "set clock refused:" << std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace Rara
