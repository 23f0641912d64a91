#include "LYKeepAliveRule.h"

#include "LYHostQueue.h"
#include "LYSessionLog.h"

#include <algorithm>
#include <chrono>

namespace Rara {

LYKeepAliveRule::LYKeepAliveRule(LYHostQueue &queue, Clock clock)
    : m_queue(queue)
    , m_clock(clock ? std::move(clock) : [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    })
{
}

void LYKeepAliveRule::sawFull()
{
    m_fullSinceDue = true;
    m_fullAtMs = m_clock();
}

bool LYKeepAliveRule::holdsWrite(bool backlogged)
{
    if (backlogged && (m_holding.load() || m_queue.readingWaitedForHost())) {
        sawFull();
        m_holding = true;
    }
    return m_holding.load();
}

void LYKeepAliveRule::keepAliveFallsDue(bool backlogged, bool *waited)
{
    const bool wait = m_queue.takeReadingWaitedForHost();
    if (waited)
        *waited = wait;
    const qint64 now = m_clock();
    // The reading kept up with the server: no look found the buffer full in
    // the period that ended, nor for kKeptUpAtLeastMs.
    const bool fullInPeriod = m_fullSinceDue.exchange(false) || backlogged;
    if (wait || backlogged)
        m_fullAtMs = now;
    const qint64 keptUpMs = now - m_fullAtMs.load();
    const bool keptUp = !fullInPeriod && keptUpMs >= kKeptUpAtLeastMs;
    // What the reading took before the end of the period it waited in may
    // have been left behind by the wait: count from here.
    if (wait)
        m_readSinceWait = 0;
    const qint64 read = m_readSinceWait.load();
    const int atMost = m_backlogAtMost.load();
    const bool readPast = atMost > 0 && read > atMost;
    if (wait) {
        // A buffer drained at this moment proves nothing while the reading
        // still waits now and then: the server's last bytes may be on their
        // way.
        if (backlogged)
            m_holding = true;
    } else if (keptUp || readPast) {
        m_holding = false;
        m_readSinceWait = 0;
        m_backlogAtMost = 0;
    }
    // Else the reading, no longer waiting, may still read down what the
    // wait left behind: a hold stays until it keeps up, or has read past it.
    const bool held = m_holding.load();
    if (!held) {
        if (m_held.exchange(false)) {
            LY_SLOG << (keptUp ? QStringLiteral("keep-alive no longer held: the reading has kept up with the server "
                                               "for %1 ms")
                                     .arg(keptUpMs)
                               : QStringLiteral("keep-alive no longer held: the reading has read %1 bytes since its "
                                                  "last wait for the host, more than both sides could hold then (%2)")
                                       .arg(read)
                                       .arg(atMost));
        }
    } else if (!m_held.exchange(true)) {
        LY_SLOG << QStringLiteral("keep-alive held: the reading waited for the host, and unread data fills the "
                                  "receive buffer");
    }
}

void LYKeepAliveRule::noteRead(bool backlogged, qint64 bytes, int backlogAtMost)
{
    if (backlogged)
        sawFull();
    m_readSinceWait += std::max<qint64>(bytes, 0);
    if (backlogAtMost > m_backlogAtMost.load())
        m_backlogAtMost = backlogAtMost;
}

void LYKeepAliveRule::reset()
{
    m_queue.takeReadingWaitedForHost();
    m_holding = false;
    m_fullSinceDue = false;
    m_fullAtMs = 0;
    m_readSinceWait = 0;
    m_backlogAtMost = 0;
    m_held = false;
}

} // namespace Rara
