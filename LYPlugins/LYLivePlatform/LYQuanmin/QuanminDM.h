#pragma once

#include "LYGiftLoader.h"
#include "LYHostQueue.h"
#include "LYTcpDanMuReceiver.h"
#include "QuanminCodec.h"
#include "QuanminRecordWriter.h"

#include <QString>

namespace Rara {

// Receives the chat of one Quanmin room over the platform's TCP chat
// protocol, on the framework's TCP life cycle.
//
// Look-up (receiver's thread): the room's uid from the mobile web host
// ("quanmin.mobile"); the chat server is "quanmin.chat" (port 9098 unless
// named). Once connected the login frame goes out; it is all the client
// ever sends. Every frame from the server goes to the record writer and out
// through receiveMsg.
//
// The protocol has no keep-alive: a watchdog ticks every 90 s (services.ini
// [Limits] "quanmin.watchdogMs") and, when a whole period passed without a
// byte from the server or the server closed the connection, looks up and
// connects again without status lines, again at each tick while that fails.
// A read error or a broken stream restarts the chat with a stop's and a
// start's status lines.
class QuanminDM : public LYTcpDanMuReceiver
{
    Q_OBJECT
public:
    static constexpr int kWatchdogMs = 90000;

    QuanminDM();
    ~QuanminDM() override;

    // The room's number in an address, as the room figures read it
    // (LYPlatformAddress::roomNumberOf).
    QString getRoomID(QString url) const;
    // The room as the mobile web host names it: what follows the first "tv/"
    // of the address, else its last "/" part (the whole text without one).
    static QString roomKeyOf(const QString &room);
    // The uid of a room-look-up reply, as decimal digits; "-1" when it has none.
    static QString uidOf(const QString &reply);

    // Blocks: fetches the table now, on the caller's thread. The chat
    // itself loads it beside the chat (LYGiftLoader): a gift that comes while
    // the first fetch is on its way waits for it (LYHostQueue), and one that
    // comes later while none is held gets the default entry.
    QString getPlatformGiftInfo() { return m_gifts.table().load(); }
    QString giftInfo(const QString &giftId) { return m_gifts.table().entry(giftId); }

public slots:
    void timeoutSlots() { keepAliveTick(); }

protected:
    void prepare() override;
    ChatServer lookUp(const QString &room, quint64 session) override;
    void resetCodec() override { m_codec.reset(); }
    void feed(const char *data, int size) override { m_codec.feed(data, size); }
    QVector<QByteArray> loginFrames() override;
    OnLoss onLoss(Loss cause) const override;

private:
    // Socket's receive thread.
    void onCodecEvent(QuanminCodec::Event event, const QuanminMessage &message);

    // The writer's records and gift look-ups pass the gift wait.
    LYGiftLoader m_gifts;
    // Written by the look-up, read when the connection that follows it logs in.
    QString m_uid = QStringLiteral("-1");
    QuanminRecordWriter m_writer;
    QuanminCodec m_codec;
};

} // namespace Rara
