#pragma once

// For a test of a call that must not wait for something that goes on (a
// flood, a stalled request, a long pause): runs the call on the test's thread
// while that goes on, and ends it from a thread of its own only if the call
// has not returned after limitMs, so that a call that waits for it returns
// then, and the test says so, rather than hanging. limitMs only keeps a
// broken call from hanging: a sound one returns long before it. end must be
// safe from any thread; without one, what goes on must end by itself, later
// than limitMs (a long pause or time-out). Include from tests only.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace LYTest {

class LYCallWatch
{
public:
    static constexpr int kLimitMs = 60000;
    // For a pause or time-out that a call must not wait out and that nothing
    // else ends: half as long again as the limit, so that a call that waits
    // it out returns only after the watch has seen it late.
    static constexpr int kOutlastsMs = kLimitMs * 3 / 2;

    // True when call returned while what it must not wait for still went on;
    // false when it had not returned after limitMs (end, if any, was then
    // called).
    static bool returnsWhileItGoesOn(const std::function<void()> &call, const std::function<void()> &end = nullptr,
                                     int limitMs = kLimitMs)
    {
        std::mutex mutex;
        std::condition_variable returned;
        bool done = false;
        bool ended = false;
        std::thread watch([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (returned.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return done; }))
                return;
            ended = true;
            lock.unlock();
            if (end)
                end();
        });
        call();
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        returned.notify_all();
        watch.join();
        return !ended;
    }
};

} // namespace LYTest
