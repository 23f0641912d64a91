#include "ChushouDM.h"

#include "ChushouWebAddress.h"
#include "LYCurlSimple.h"
#include "LYSessionLog.h"

#include "LYGiftTable.h"
#include "platform/LYAppDataFolder.h"

#include <QDir>

namespace Rara {

namespace {

// The gift-table cache folder the other platforms share; this platform's
// gifts name themselves, so only the folder is made.
void makeGiftCacheFolder()
{
    LYAppDataFolder::makeFolder(LYGiftTable::cacheFolder());
}

} // namespace

ChushouDM::ChushouDM()
    : LYPollingDanMuReceiver(kPollPauseMs, true)
    , m_writer([this](const QString &text, int kind) { report(m_session, text, kind); })
{
    ChushouWebAddress::registerAddresses();
    makeGiftCacheFolder();
}

ChushouDM::~ChushouDM()
{
    // The writer reports through this object: no turn may outlive it.
    shutDown();
}

void ChushouDM::beginPolling(quint64 session, const QString &room)
{
    LY_SLOG << "ready to connect";
    m_session = session;
    m_positioned = false;
    m_roomId = ChushouWebAddress::roomIdOf(room);
    LY_SLOG << QStringLiteral("room id: %1").arg(m_roomId);
    if (ChushouWebAddress::origin(ChushouWebAddress::chatKey()).isEmpty())
        LY_SLOG << "no chat host (services.ini chushou.chat): the polls fail";
    reportStatus(session, LYDanMuStatusText::connected());
}

QString ChushouDM::pollTurn(quint64 session, int turn, const QString &cursor)
{
    Q_UNUSED(session)
    Q_UNUSED(turn)
    if (!m_positioned) {
        // Asked whatever the room id, once for a room without a number.
        const ChushouPoll first = poll(cursor);
        m_positioned = first.hasCursor() || !ChushouWebAddress::isPollable(m_roomId);
        LY_SLOG << QStringLiteral("cursor positioned: %1").arg(first.hasCursor() ? QStringLiteral("yes") : QStringLiteral("no"));
        return first.hasCursor() ? first.breakpoint : cursor;
    }
    if (!ChushouWebAddress::isPollable(m_roomId))
        return cursor;
    const ChushouPoll next = poll(cursor);
    m_writer.write(next);
    // A reply without a cursor still brings its items; the next poll asks
    // from where this one did.
    return next.hasCursor() ? next.breakpoint : cursor;
}

ChushouPoll ChushouDM::poll(const QString &cursor) const
{
    const QString url = ChushouWebAddress::pollUrl(m_roomId, cursor);
    if (url.isEmpty())
        return ChushouPoll();
    LYCurlSimple curl;
    const QString reply = curl.GetSimple(url, std::string(), nullptr);
    if (curl.lastError() != CURLE_OK)
        return ChushouPoll();
    return ChushouPoll::decode(reply.toUtf8());
}

} // namespace Rara
