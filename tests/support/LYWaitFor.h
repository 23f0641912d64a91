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
