#include "LYKeepAliveRule.h"

#include "LYHostQueue.h"
#include "LYSessionLog.h"

namespace Rara {

bool LYKeepAliveRule::holds(bool backlogged)
{
    if (!m_holding.load() && backlogged && m_queue.readingWaitedForHost())
        m_holding = true;
    return m_holding.load();
}

bool LYKeepAliveRule::fallsDue(bool backlogged, bool *waited)
{
    const bool wait = m_queue.takeReadingWaitedForHost();
    if (waited)
        *waited = wait;
    // A drained buffer at this moment may still have the server's last
    // bytes on their way: a read that found it full since the last one fell
    // due keeps the hold for a period more.
    const bool filled = m_fullSinceDue.exchange(false);
    if (!backlogged && !filled)
        m_holding = false;
    else if (wait)
        m_holding = true;
    const bool held = m_holding.load();
    if (!held) {
        m_held = false;
    } else if (!m_held.exchange(true)) {
        LY_SLOG << QStringLiteral("keep-alive held: the reading waited for the host, and unread data fills the "
                                  "receive buffer");
    }
    return held;
}

void LYKeepAliveRule::noteRead(bool backlogged)
{
    if (backlogged)
        m_fullSinceDue = true;
}

void LYKeepAliveRule::reset()
{
    m_holding = false;
    m_fullSinceDue = false;
    m_held = false;
}

} // namespace Rara
