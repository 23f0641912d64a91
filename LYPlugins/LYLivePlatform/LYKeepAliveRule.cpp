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
    if (!backlogged)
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

void LYKeepAliveRule::reset()
{
    m_holding = false;
    m_held = false;
}

} // namespace Rara
