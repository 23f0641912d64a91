#include "LYKeepAliveRule.h"

#include "LYHostQueue.h"
#include "LYSessionLog.h"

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
    if (wait) {
        // A buffer drained at this moment proves nothing while the reading
        // still waits now and then: the server's last bytes may be on their
        // way.
        if (backlogged)
            m_holding = true;
    } else if (caughtUp) {
        m_holding = false;
    }
    // Else the reading, no longer waiting, still reads down a backlog whose
    // every read left the buffer full: a hold stays until it catches up.
    const bool held = m_holding.load();
    if (!held) {
        m_held = false;
    } else if (!m_held.exchange(true)) {
        LY_SLOG << QStringLiteral("keep-alive held: the reading waited for the host, and unread data fills the "
                                  "receive buffer");
    }
}

void LYKeepAliveRule::noteRead(bool backlogged)
{
    if (!backlogged)
        m_caughtUp = true;
}

void LYKeepAliveRule::reset()
{
    m_queue.takeReadingWaitedForHost();
    m_holding = false;
    m_caughtUp = false;
    m_held = false;
}

} // namespace Rara
