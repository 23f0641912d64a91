#pragma once

#include "DouyuCodec.h"
#include "DouyuRecordWriter.h"
#include "LYDanMuReceiver.h"
#include "LYGiftTable.h"
#include "LYTcpSocket.h"

#include <QString>

#include <atomic>

namespace Rara {

// Receives the chat of one Douyu room over the platform's TCP chat protocol.
//
// startDanMu (owning thread) normalises the room address, then run() looks
// the numeric room id up, connects to "douyu.chat" and sends the login
// request. The socket's receive thread feeds every read to the codec; the
// server's first answer triggers the join-group request, every message after
// it goes to the record writer and out through receiveMsg. A keep-alive goes
// out every 30 s while the last connect succeeded. An error message from the
// server, a broken stream or a failed keep-alive send restarts the chat on
// the owning thread.
//
// Addresses (services.ini): "douyu.api" the open room API, "douyu.web" the
// web site, "douyu.chat" the chat server (port 8601 unless named).
class DouyuDM : public LYDanMuReceiver
{
    Q_OBJECT
public:
    static constexpr int kKeepAliveMs = 30000;

    // Fetches the gift table: one blocking HTTP request.
    DouyuDM();
    ~DouyuDM() override;

    void startDanMu(QString room) override;
    void stopDanMu() override;

    // The room address unchanged when its last "/" part is a decimal number,
    // otherwise the web site address followed by the id the room API gives
    // for that part (the bare site address when it gives none). May block.
    QString getRoomUrl(const QString &room) const;
    // The last "/" part when it is a decimal number, otherwise the id the
    // room API gives for it (empty when none). May block.
    QString getRoomID(const QString &room) const;

    QString getPlatformGiftInfo() { return m_gifts.load(); }
    QString giftInfo(const QString &giftId) { return m_gifts.entry(giftId); }

public slots:
    void timeroutSlots();

protected:
    void run() override;
    void keepAliveTick() override { timeroutSlots(); }

private:
    QString lookUpRoomId(const QString &name) const;
    bool isCurrent(quint64 generation) const;
    void connectServer(quint64 generation);
    void loginRep();
    void joinGroup();
    void sendKeepLiveMsg();
    void recvCallBack(char *data, int len);
    void onCodecEvent(DouyuCodec::Event event, const DouyuMessage &message);
    int send(const QByteArray &frame);

    QString roomId = QStringLiteral("0");
    QString m_roomUrl;
    bool stopped = true;
    // 0 connected, -1 failed, not yet tried, or stopped since.
    std::atomic<int> connectResult{-1};
    // Bumped by every start and stop: a run() of an earlier one gives up.
    std::atomic<quint64> m_generation{0};
    quint64 m_runGeneration = 0;

    LYGiftTable m_gifts;
    DouyuRecordWriter m_writer;
    // Receive thread only (and run() while no connection is open).
    DouyuCodec m_codec;
    // Last, so it goes first: its destructor waits for a running callback,
    // which uses the members above.
    LYTcpSocket socket;
};

} // namespace Rara
