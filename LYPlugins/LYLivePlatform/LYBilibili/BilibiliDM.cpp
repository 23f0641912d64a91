/*
 * Takes one room's chat from the look-up to the record writer. lookUp stores the room id and
 * returns the chat server, loginFrames sends the join for that id and queues the first heartbeat,
 * and received bytes pass through the codec, whose messages go to m_writer. The look-up has to
 * come before the login, since m_roomId is all that links them.
 */
#include "BilibiliDM.h"

#include "BilibiliRoomLookup.h"
#include "LYSessionLog.h"

namespace Rara {

BilibiliDM::BilibiliDM()
    : LYTcpDanMuReceiver(kKeepAliveMs, OnLoss::Restart)
    , m_writer([this](const QString &text, int kind) { report(text, kind); })
    , m_codec([this](BilibiliCodec::Event event, const LYJsonMessage &message) { onCodecEvent(event, message); })
{
    setStartReportsStop(true);
    // The server answers every heartbeat.
    setSilenceLimit(kSilentPeriods);
}

BilibiliDM::~BilibiliDM()
{
    // A running chat says it is leaving, as on any stop.
    if (isSessionOpen())
        stopForDelete();
    // Runs while the codec and writer still exist, as the receive thread uses both.
    shutDown();
}

LYTcpDanMuReceiver::OnLoss BilibiliDM::onLoss(Loss cause) const
{
    return reportEndsRestartErrors(cause);
}

LYTcpDanMuReceiver::ChatServer BilibiliDM::lookUp(const QString &room, quint64 session)
{
    // Cleared first, so a failed look-up leaves no earlier room's id for the join.
    m_roomId = 0;
    const QString number = BilibiliRoomLookup::roomNumber(room);
    const qint64 roomId = BilibiliRoomLookup::roomId(number);
    // The session may have ended during the requests; m_roomId then stays 0.
    if (!isCurrent(session))
        return ChatServer();
    if (roomId == 0) {
        LY_SLOG << QStringLiteral("no room id for the room number %1").arg(number);
        return ChatServer();
    }
    m_roomId = roomId;

    const LYChatServerAddress address = BilibiliRoomLookup::chatServer(roomId);
    if (!address.isValid()) {
        LY_SLOG << QStringLiteral("chat server refused:") << address.error();
        return ChatServer();
    }
    LY_SLOG << QStringLiteral("m_roomID:%1&dmPort:%2&dmServer:%3").arg(roomId).arg(address.port()).arg(address.host());
    ChatServer server;
    server.host = address.host();
    server.port = address.port();
    return server;
}

QVector<QByteArray> BilibiliDM::loginFrames()
{
    // Queued behind this connect, so the heartbeat follows the join.
    const quint64 session = currentSession();
    post([this, session] { firstHeartbeat(session); });
    LY_SLOG << QStringLiteral("join room %1").arg(m_roomId);
    return {BilibiliCodec::joinRoom(m_roomId)};
}

void BilibiliDM::firstHeartbeat(quint64 session)
{
    // The connection can drop during the pause, so it is checked again before sending.
    if (pauseInSession(session, m_firstHeartbeatDelayMs) && isConnected())
        sendUnderKeepAliveRule(BilibiliCodec::heartbeat());
}

void BilibiliDM::onCodecEvent(BilibiliCodec::Event event, const LYJsonMessage &message)
{
    switch (event) {
    case BilibiliCodec::Event::Message:
        m_writer.write(message);
        break;
    case BilibiliCodec::Event::StreamError:
        connectionLost(QStringLiteral("the bilibili chat stream is broken"), Loss::StreamBroken);
        break;
    }
}

} // namespace Rara
