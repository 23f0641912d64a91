#pragma once

#include "LYGiftLoader.h"
#include "LYHostQueue.h"
#include "LYTcpDanMuReceiver.h"
#include "ZhanqiCodec.h"
#include "ZhanqiRecordWriter.h"

#include <QString>

#include <memory>

namespace Rara {

// Receives the chat of one Zhanqi room over the platform's TCP chat protocol,
// on the framework's TCP life cycle.
//
// Look-up (receiver's thread): the room page gives the room id and a uid,
// the room description on the web host ("zhanqi.web") the chat server list
// and the owner's nickname, the viewer ticket the login values. Once
// connected svrisokreq goes out.
//
// The socket's receive thread feeds every read to the codec: "svrisokresp"
// sends getdefaultuc and loginreq, "useronline" one keep-alive at once, and
// every other message goes to the record writer and out through receiveMsg.
// A peer that closes the connection, a read error, a broken stream and a
// failed send end the connection and are reported as a failed connection;
// nothing reconnects by itself.
class ZhanqiDM : public LYTcpDanMuReceiver
{
    Q_OBJECT
public:
    static constexpr int kKeepAliveMs = 30000;

    ZhanqiDM();
    ~ZhanqiDM() override;

    // Blocks: fetches the table now, on the caller's thread. The chat
    // itself loads it beside the chat (LYGiftLoader): a gift that comes while
    // the first fetch is on its way waits for it (LYHostQueue), and one that
    // comes later while none is held gets the default entry.
    QString getPlatformGiftInfo() { return m_gifts.table().load(); }
    QString giftInfo(const QString &giftId) { return m_gifts.table().entry(giftId); }

public slots:
    void timeroutSlots() { keepAliveTick(); }

protected:
    void prepare() override;
    ChatServer lookUp(const QString &room, quint64 session) override;
    void resetCodec() override { m_codec.reset(); }
    void feed(const char *data, int size) override { m_codec.feed(data, size); }
    QVector<QByteArray> loginFrames() override;
    QByteArray keepAliveFrame() override { return ZhanqiCodec::keepAlive(); }

private:
    struct Room
    {
        QString roomId;
        QString uid;
        QString nickname;
        QString servers;
    };
    Room lookUpRoom(const QString &room) const;
    ZhanqiCodec::Login fetchTicket(const Room &room) const;

    // Socket's receive thread.
    void onCodecEvent(ZhanqiCodec::Event event, const ZhanqiMessage &message);

    // The writer's records and gift look-ups pass the gift wait.
    LYGiftLoader m_gifts;
    // Written by the look-up, read by the receive thread of the connection
    // that follows it.
    ZhanqiCodec::Login m_login;
    std::unique_ptr<ZhanqiRecordWriter> m_writer;
    ZhanqiCodec m_codec;
};

} // namespace Rara
