/*
 * Helpers for a lottery program's start and pauses: a wait that keeps events running, the
 * single-instance claim, and the replacement of pause lengths by a host's values.
 */
#include "LotteryRuntime.h"

#include "platform/LYInstanceLock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QVariantMap>

namespace LotteryRuntime {

void waitProcessingEvents(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The time is checked only between rounds: on an idle program 250 ms takes three rounds, about
    // 300 ms. With 0 or less no event is processed.
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(100);
    }
}

std::unique_ptr<Rara::LYInstanceLock> claimSingleInstance(LotteryProgram program)
{
    auto lock = std::make_unique<Rara::LYInstanceLock>(LotteryPrograms::instanceKey(program));
    if (!lock->tryLock())
        return nullptr;
    return lock;
}

void applyHostTimings(std::initializer_list<std::pair<const char *, int *>> fields)
{
    const QCoreApplication *app = QCoreApplication::instance();
    const QVariantMap timings = app ? app->property("lotteryTimings").toMap() : QVariantMap();
    for (const auto &field : fields) {
        bool ok = false;
        const int ms = timings.value(QLatin1String(field.first)).toInt(&ok);
        // ok is false for a missing name or a non-number, which leaves the field's own value.
        if (ok && ms >= 0)
            *field.second = ms;
    }
}

} // namespace LotteryRuntime
