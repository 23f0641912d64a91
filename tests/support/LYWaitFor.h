#pragma once

#include <QElapsedTimer>
#include <QtTest>

#include <functional>

namespace LYTest {

// Processes events until condition holds; false when timeoutMs passed first.
// Generous time-outs: a loaded machine starts processes and threads slowly.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace LYTest
