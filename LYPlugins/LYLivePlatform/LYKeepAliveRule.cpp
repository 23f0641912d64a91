#include "LYKeepAliveRule.h"

#include "LYHostQueue.h"
#include "LYSessionLog.h"

#include <algorithm>

namespace Rara {

bool LYKeepAliveRule::holdsWrite(bool backlogged)
{
    if (!m_holding.load() && backlogged && m_queue.readingWaitedForHost())
        m_holding = true;
    return m_holding.load();
}

void LYKeepAliveRule::keepAliveFallsDue(bool backlogged, bool *waited)
{
    const bool wait = m_queue.takeReadingWaitedForHost();
    if (waited)
        *waited = wait;
    const bool caughtUp = m_caughtUp.exchange(false) || !backlogged;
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
    } else if (caughtUp || readPast) {
        m_holding = false;
        m_readSinceWait = 0;
        m_backlogAtMost = 0;
    }
    // Else the reading, no longer waiting, still reads down what the wait
    // left behind, every read leaving the buffer full: a hold stays until it
    // catches up, or has read past it.
    const bool held = m_holding.load();
    if (!held) {
        if (m_held.exchange(false)) {
            LY_SLOG << (caughtUp ? QStringLiteral("keep-alive no longer held: the reading caught up with the server")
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
    if (!backlogged)
        m_caughtUp = true;
    m_readSinceWait += std::max<qint64>(bytes, 0);
    if (backlogAtMost > m_backlogAtMost.load())
        m_backlogAtMost = backlogAtMost;
}

void LYKeepAliveRule::reset()
{
    m_queue.takeReadingWaitedForHost();
    m_holding = false;
    m_caughtUp = false;
    m_readSinceWait = 0;
    m_backlogAtMost = 0;
    m_held = false;
}

} // namespace Rara
