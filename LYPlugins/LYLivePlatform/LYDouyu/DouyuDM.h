#pragma once

#include "DouyuCodec.h"
#include "DouyuRecordWriter.h"
#include "LYGiftLoader.h"
#include "LYHostQueue.h"
#include "LYTcpDanMuReceiver.h"

#include <QString>

namespace Rara {

// Receives the chat of one Douyu room over the platform's TCP chat protocol,
// on the framework's TCP life cycle.
//
// Look-up (receiver's thread): a room address whose last "/" part is not a
// number is normalised through the open room API to the site address plus
// the room id, which restarts use from then on; the chat server is
// "douyu.chat". Once connected the login request goes out; the server's
// first answer triggers the join-group request, every message after it goes
// to the record writer and out through receiveMsg. A keep-alive goes out
// every 30 s while connected. An error message from the server, a broken
// stream, a closed or failed connection or a failed send restarts the chat.
//
// Addresses (services.ini): "douyu.api" the open room API, "douyu.web" the
// web site, "douyu.chat" the chat server (port 8601 unless named).
class DouyuDM : public LYTcpDanMuReceiver
{
    Q_OBJECT
public:
    static constexpr int kKeepAliveMs = 30000;

    DouyuDM();
    ~DouyuDM() override;

    // The room address unchanged when its last "/" part is a decimal number,
    // otherwise the web site address followed by the id the room API gives
    // for that part (the bare site address when it gives none). May block.
    QString getRoomUrl(const QString &room) const;
    // The last "/" part when it is a decimal number, otherwise the id the
    // room API gives for it (empty when none). May block.
    QString getRoomID(const QString &room) const;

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
    QByteArray keepAliveFrame() override;
    QByteArray logoutFrame() override;

private:
    QString lookUpRoomId(const QString &name) const;
    // Socket's receive thread.
    void onCodecEvent(DouyuCodec::Event event, const DouyuMessage &message);
    void write(const DouyuMessage &message);

    // Written by the look-up, read by the receive thread of the connection
    // that follows it.
    QString roomId = QStringLiteral("0");
    // The writer's records and gift look-ups pass the gift wait.
    LYGiftLoader m_gifts;
    DouyuRecordWriter m_writer;
    DouyuCodec m_codec;
};

} // namespace Rara
