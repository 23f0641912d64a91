#pragma once

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <functional>

namespace LYTest {

// Processes events until condition holds; false when timeoutMs passed first.
// Generous time-outs: a loaded machine starts processes and threads slowly.
// pollMs is the pause between two looks at the condition.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 60000, int pollMs = 10)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(pollMs);
    }
    return true;
}

// Processes events until value() has stayed the same for stillMs and for 30
// turns of the event loop, since a loaded machine may hold this process off
// for longer than stillMs; only while ready() holds does the time count.
// False when timeoutMs passed first. last gets the value it came to.
inline bool waitForSteady(const std::function<qint64()> &value, qint64 &last, int stillMs, int timeoutMs,
                          const std::function<bool()> &ready = [] { return true; })
{
    last = -1;
    QElapsedTimer same;
    same.start();
    int turns = 0;
    return waitFor([&] {
        const qint64 now = value();
        if (!ready() || now != last) {
            last = now;
            same.start();
            turns = 0;
        }
        return ++turns >= 30 && same.hasExpired(stillMs);
    }, timeoutMs);
}

// Waits until condition holds without processing this thread's events, so
// that whatever other threads queue for it stays queued; false when
// timeoutMs passed first.
inline bool waitWithoutEvents(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

} // namespace LYTest
