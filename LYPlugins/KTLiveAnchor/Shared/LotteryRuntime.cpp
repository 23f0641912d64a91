#include "LotteryRuntime.h"

#include "platform/LYInstanceLock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace LotteryRuntime {

void waitProcessingEvents(int ms)
{
    QElapsedTimer clock;
    clock.start();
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

} // namespace LotteryRuntime
