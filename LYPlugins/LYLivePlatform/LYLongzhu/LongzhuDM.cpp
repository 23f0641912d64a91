/*
 * Polls a room's chat over HTTP and passes the decoded messages through the host queue to the
 * record writer. beginPolling() loads the gifts, reports the connection, reads the room id off the
 * room page and reports the login; each pollTurn() then asks for messages at a cursor and returns
 * the cursor for the next turn. m_roomId links the two: while it is unusable, turns pass without a
 * request.
 */
#include "LongzhuDM.h"

#include "LYCurlSimple.h"
#include "LYSessionLog.h"
#include "LongzhuPollReply.h"
#include "LongzhuWebAddress.h"

#include <string>

namespace Rara {

namespace {

QString get(const QString &url, const char *what, bool *transferred = nullptr)
{
    LYCurlSimple curl;
    const QString reply = curl.GetSimple(url, std::string(), nullptr);
    const bool ok = curl.lastError() == CURLE_OK;
    if (!ok)
        LY_SLOG << what << "request failed:" << curl.lastErrorString();
    if (transferred)
        *transferred = ok;
    return reply;
}

} // namespace

LongzhuDM::LongzhuDM()
    : LYPollingDanMuReceiver(kPollPauseMs, false)
    , m_gifts(LongzhuRecordWriter::giftPlatformWord(), LongzhuRecordWriter::giftCacheFileName(),
              &LongzhuRecordWriter::defaultGiftEntry)
    , m_writer(hostQueueLookup(), hostQueueSink())
{
    waitForFirstGifts(m_gifts);
    LongzhuWebAddress::registerAddresses();
}

LongzhuDM::~LongzhuDM()
{
    // Must happen here: m_gifts and m_writer are destroyed before the base class destructor runs,
    // and a turn still running would use them.
    shutDown();
}

QString LongzhuDM::roomPageUrl(const QString &room)
{
    // Into the query the address may have already, before any fragment.
    const int hash = room.indexOf(QLatin1Char('#'));
    // "a/b?x=1#t" becomes "a/b?x=1&from=challcontent#t"; without a query the separator is "?".
    const QString head = hash < 0 ? room : room.left(hash);
    const QString tail = hash < 0 ? QString() : room.mid(hash);
    return head + (head.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'))
           + QStringLiteral("from=challcontent") + tail;
}

QString LongzhuDM::pollUrl(const QString &roomId, const QString &cursor)
{
    return LongzhuWebAddress::url(LongzhuWebAddress::chatKey(),
                                  QStringLiteral("/chatroom/msgsv2/") + LongzhuWebAddress::encode(roomId)
                                      + QLatin1Char('/') + cursor + QStringLiteral("/_c_1wt078i"));
}

QString LongzhuDM::initialCursor() const
{
    return LongzhuCursor().text();
}

void LongzhuDM::beginPolling(quint64 session, const QString &room)
{
    // Cleared first, so that an early return below cannot leave the previous room's id for
    // pollTurn().
    m_roomId.clear();
    LY_SLOG << "ready to connect";
    m_gifts.load();

    // Nothing below depends on this request: the connected status is reported even when it fails
    // or is left out.
    const QString items =
        LongzhuWebAddress::url(LongzhuWebAddress::itemsKey(), QStringLiteral("/item/getallitems?callback=_c_1kjhzzr"));
    if (items.isEmpty())
        LY_SLOG << "no gift-items host (services.ini longzhu.items): not called";
    else
        get(items, "gift items");
    LY_SLOG << "NET_CONNECT_SUCCESS";
    reportStatus(session, LYDanMuStatusText::connected());
    // A session that is no longer current stops before it fetches the room page or stores an id.
    if (!isCurrent(session))
        return;

    m_roomId = LongzhuWebAddress::roomIdOf(get(roomPageUrl(room), "room page"));
    LY_SLOG << "NET_LOGIN_SUCCESS, room id" << m_roomId;
    if (!LongzhuWebAddress::isUsableRoomId(m_roomId))
        LY_SLOG << "the room page names no room id: the chat is not polled";
    else if (LongzhuWebAddress::origin(LongzhuWebAddress::chatKey()).isEmpty())
        LY_SLOG << "no chat-polling host (services.ini longzhu.chat): the chat is not polled";
    // Reported even without a usable room id; the chat then simply stays silent.
    reportStatus(session, LYDanMuStatusText::loggedIn());
}

// With five polls per rest, turns 1 to 5 poll and turn 6 rests; a turn numbered 0 would rest too.
QString LongzhuDM::pollTurn(quint64 session, int turn, const QString &cursor)
{
    // Every sixth turn rests: the pause alone.
    if (turn % (kPollsPerRest + 1) == 0 || !LongzhuWebAddress::isUsableRoomId(m_roomId))
        return cursor;
    const QString url = pollUrl(m_roomId, cursor);
    if (url.isEmpty())
        return cursor;
    bool transferred = false;
    const QString reply = get(url, "chat poll", &transferred);
    // A failed transfer is not decoded; keeping the cursor makes the next polling turn ask from
    // the same position again.
    if (!transferred)
        return cursor;
    const LongzhuPollReply decoded = LongzhuPollReply::decode(reply.toUtf8());
    for (const LongzhuMessage &message : decoded.messages)
        hostQueue().write(session, message, [this](const LongzhuMessage &m) { m_writer.write(m); });
    return decoded.advance(LongzhuCursor::fromText(cursor)).text();
}

} // namespace Rara
