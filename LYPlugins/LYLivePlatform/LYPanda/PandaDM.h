#pragma once

#include "LYTcpDanMuReceiver.h"
#include "PandaCodec.h"
#include "PandaRecordWriter.h"

#include <QString>

namespace Rara {

// Receives the chat of one Panda room over the platform's TCP chat protocol,
// on the framework's TCP life cycle.
//
// Look-up (receiver's thread): the room id from the room address, the chat
// room on the web host ("panda.web") for the first credentials, the chat-info
// host ("panda.chatinfo") for the login values and the chat server (the first
// of "chat_addr_list", a bare host and a port). Credentials that would break
// the login's lines, or no usable server, fail the connect. Once connected
// the login packet goes out, a heartbeat every 5 s, and every JSON message
// the server sends goes to the record writer and out through receiveMsg.
//
// A read error or a broken stream restarts the chat; a server that closes
// the connection is reported once as a failed connection. The platform does
// not promise an answer to the heartbeat, so a quiet room keeps its
// connection however long it stays quiet.
class PandaDM : public LYTcpDanMuReceiver
{
    Q_OBJECT
public:
    static constexpr int kKeepAliveMs = 5000;

    PandaDM();
    ~PandaDM() override;

    // The room number of the address's path (LYPlatformAddress::roomNumberOf).
    static QString getRoomID(const QString &roomUrl);
    // The login packet of the credentials the last look-up found.
    QByteArray buildLoginPacket() const { return PandaCodec::loginPacket(m_login); }

public slots:
    void keepLive() { keepAliveTick(); }

protected:
    ChatServer lookUp(const QString &room, quint64 session) override;
    void resetCodec() override { m_codec.reset(); }
    void feed(const char *data, int size) override { m_codec.feed(data, size); }
    QVector<QByteArray> loginFrames() override { return {buildLoginPacket()}; }
    QByteArray keepAliveFrame() override { return PandaCodec::heartbeat(); }
    OnLoss onLoss(Loss cause) const override;

private:
    // Socket's receive thread.
    void onCodecEvent(PandaCodec::Event event, const PandaMessage &message);

    // Written by the look-up, read when the connection that follows it logs in.
    PandaCodec::Login m_login;
    PandaRecordWriter m_writer;
    PandaCodec m_codec;
};

} // namespace Rara
