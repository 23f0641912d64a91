#include "LYPollingDanMuReceiver.h"

namespace Rara {

LYPollingDanMuReceiver::LYPollingDanMuReceiver(int pauseMs, bool keepCursor)
    // No keep-alive: the polls are the connection.
    : LYDanMuReceiver(0), m_keepCursor(keepCursor), m_pauseMs(pauseMs)
{
}

LYPollingDanMuReceiver::~LYPollingDanMuReceiver()
{
    shutDown();
}

void LYPollingDanMuReceiver::startChat(const QString &room)
{
    // The old session has ended before this call, so nothing a loop still
    // under way reads follows this line; that loop gives up after its turn,
    // and this start's loop runs after it on the same thread.
    reportStatus(LYDanMuStatusText::prepareDanMu());
    const quint64 session = openSession(room);
    post([this, session, room] { pollLoop(session, room); });
}

void LYPollingDanMuReceiver::stopChat()
{
    // First, so that a turn under way reports nothing more.
    closeSession();
    reportStatus(LYDanMuStatusText::prepareLeave());
    reportStatus(LYDanMuStatusText::left());
}

void LYPollingDanMuReceiver::shutDown()
{
    closeSession();
    stopAndJoin();
}

void LYPollingDanMuReceiver::pollLoop(quint64 session, const QString &room)
{
    if (!isCurrent(session))
        return;
    reportStatus(session, LYDanMuStatusText::prepareServer());
    if (!m_keepCursor || !m_hasCursor) {
        m_cursor = initialCursor();
        m_hasCursor = true;
    }
    beginPolling(session, room);
    for (int turn = 0; isCurrent(session) && !isInterruptionRequested(); ++turn) {
        const QString next = pollTurn(session, turn, m_cursor);
        // A turn that ended after a stop leaves the cursor where the chat
        // left it: its items were never shown.
        if (!isCurrent(session))
            return;
        m_cursor = next;
        if (!pauseInSession(session, m_pauseMs.load()))
            return;
        // While the host lags no poll is made: the platform keeps the chat.
        if (waitForHost(session) != HostWait::Room)
            return;
    }
}

} // namespace Rara
