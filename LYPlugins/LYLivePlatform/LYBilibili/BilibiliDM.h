#pragma once

#include "BilibiliCodec.h"
#include "BilibiliRecordWriter.h"
#include "LYTcpDanMuReceiver.h"

#include <QString>

#include <atomic>

namespace Rara {

// Receives the chat of one Bilibili room over the platform's TCP chat
// protocol, on the framework's TCP life cycle.
//
// Look-up (receiver's thread): the live API host turns the room number into
// the room's id, the live site host's player answer names the chat server.
// Once connected the join goes out, the first heartbeat a pause after it and
// the next ones every keep-alive period. Every start first stops, with the
// stop's status lines.
//
// A read error, a broken stream or a heartbeat that cannot be sent starts the
// chat again; a server that closes the connection, or says nothing for two
// periods, is reported as a failed connection once and left down.
class BilibiliDM : public LYTcpDanMuReceiver
{
    Q_OBJECT
public:
    static constexpr int kKeepAliveMs = 30000;
    static constexpr int kFirstHeartbeatDelayMs = 1000;
    static constexpr int kSilentPeriods = 2;

    BilibiliDM();
    ~BilibiliDM() override;

    // The pause between the join and the first heartbeat.
    void setFirstHeartbeatDelay(int ms) { m_firstHeartbeatDelayMs = ms; }

public slots:
    void timeroutSlots() { keepAliveTick(); }

protected:
    ChatServer lookUp(const QString &room, quint64 session) override;
    void resetCodec() override { m_codec.reset(); }
    void feed(const char *data, int size) override { m_codec.feed(data, size); }
    QVector<QByteArray> loginFrames() override;
    QByteArray keepAliveFrame() override { return BilibiliCodec::heartbeat(); }
    OnLoss onLoss(Loss cause) const override;

private:
    // Receiver's thread: waits out the pause unless the session ends.
    void firstHeartbeat(quint64 session);
    // Socket's receive thread.
    void onCodecEvent(BilibiliCodec::Event event, const LYJsonMessage &message);

    std::atomic<int> m_firstHeartbeatDelayMs{kFirstHeartbeatDelayMs};
    // Written by the look-up, read by the login on the same thread.
    qint64 m_roomId = 0;
    BilibiliRecordWriter m_writer;
    BilibiliCodec m_codec;
};

} // namespace Rara
