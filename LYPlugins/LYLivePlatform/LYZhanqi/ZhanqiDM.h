#pragma once

#include "LYDanMuReceiver.h"
#include "LYGiftTable.h"
#include "LYTcpSocket.h"
#include "ZhanqiCodec.h"
#include "ZhanqiRecordWriter.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

namespace Rara {

// Receives the chat of one Zhanqi room over the platform's TCP chat protocol.
//
// Everything up to the first chat command runs inside startDanMu, on the
// caller's thread: the room page gives the room id and a uid, the room
// description on the web host ("zhanqi.web") the chat server list and the
// owner's nickname, the viewer ticket the login values; then it connects,
// starts the keep-alive clock and sends svrisokreq. run() stays empty.
//
// The socket's receive thread feeds every read to the codec: "svrisokresp"
// sends getdefaultuc and loginreq, "useronline" one keep-alive at once, and
// every other message goes to the record writer and out through receiveMsg.
// A peer that closes the connection, a read error and a broken stream end
// the connection and are reported as a failed connection; nothing
// reconnects by itself.
class ZhanqiDM : public LYDanMuReceiver
{
    Q_OBJECT
public:
    static constexpr int kKeepAliveMs = 30000;

    // Fetches the gift table: one blocking HTTP request.
    ZhanqiDM();
    ~ZhanqiDM() override;

    void run() override {}
    void startDanMu(QString room) override;
    void stopDanMu() override;

    QString getPlatformGiftInfo() { return m_gifts.load(); }
    QString giftInfo(const QString &giftId) { return m_gifts.entry(giftId); }

public slots:
    void timeroutSlots();

protected:
    void keepAliveTick() override { timeroutSlots(); }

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

    void connectServer(const QString &servers);
    int send(const QByteArray &frame);
    void sendSvrisokreq();
    void sendAlive();

    // Socket's receive thread.
    void recvCallBack(char *data, int len);
    void onCodecEvent(ZhanqiCodec::Event event, const ZhanqiMessage &message);
    void connectionLost(const char *why);

    LYGiftTable m_gifts;
    // The values of the login request; written by startDanMu, read by the
    // receive thread, which may see the server's answer before they are all
    // in when a server answers out of turn.
    mutable QMutex m_loginMutex;
    ZhanqiCodec::Login m_login;
    // True while the last connect succeeded and the peer has not gone.
    std::atomic<bool> m_connected{false};

    // Receive thread only; replaced by startDanMu while no connection is open.
    std::unique_ptr<ZhanqiRecordWriter> m_writer;
    ZhanqiCodec m_codec;
    // Last, so it goes first: its destructor waits for a running callback,
    // which uses the members above.
    LYTcpSocket tcpSocket;
};

} // namespace Rara
