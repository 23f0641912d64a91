#pragma once

#include "LYDanMuReceiver.h"

#include <QMutex>
#include <QString>

#include <atomic>

namespace Rara {

// Receives the chat of one Inke room over socket.io (protocol version 1) on
// its websocket transport.
//
// startDanMu (owning thread) starts the heartbeat clock and hands the chat to
// the receiver's thread, then returns. There: the room share on the web API
// host ("inke.webapi") names the chat server ("sio_ip", host and port only)
// and the access values; the handshake over plain http gives the session id;
// "准备连接服务器~", the websocket over ws (waiting up to the connect wait),
// "准备连接弹幕~", and the chat runs on that thread until it stops. Every
// message frame goes through the decoder and the record writer and out
// through receiveMsg on the owning thread, in order.
//
// Every heartbeat period "2::" goes out, also while the reading waits for a
// host that lags (see LYDanMuReceiver: the socket then reads nothing more),
// but not once the server has closed its side (LYWebSocket): what it sent
// before is read first. One that falls due while unread data fills the
// connection's receive buffer (as when the reading waits behind a flood), or
// filled it at a frame since the last one, is held, since the server may
// have more, and its close behind it, that it cannot send yet; the first one
// due after a whole period without that goes out. A socket found closed then
// is opened again (same session, no new handshake) before it is sent, and
// when that fails the next period tries again. There is no other reconnect and no line for a
// failed connection.
//
// stopDanMu: "准备退出服务器~", the heartbeat stops, the socket closes normally
// (on the receiver's thread), "退出服务器成功~"; nothing of the stopped chat
// reaches the host afterwards. Neither start nor stop waits for the network.
// A connect or reopen under way ends once the session does; the close waits
// up to the connect wait for the server's answer, except when the receiver
// is deleted, which waits for neither.
class InkeDM : public LYDanMuReceiver
{
    Q_OBJECT
public:
    static constexpr int kHeartbeatMs = 10000;
    static constexpr int kConnectWaitMs = 1000;

    InkeDM();
    ~InkeDM() override;


    // How long a connect or reconnect waits for the socket.
    int connectWait() const { return m_connectWaitMs.load(); }
    void setConnectWait(int ms) { m_connectWaitMs = ms; }

public slots:
    // The heartbeat: "2::" on the chat's socket, on the receiver's thread.
    void timeroutSlots();

protected:
    void startChat(const QString &room) override;
    void stopChat() override;
    void keepAliveTick() override { timeroutSlots(); }

private:
    struct Chat;

    // Receiver's thread: look-up, handshake, connect, then the chat's own
    // event loop until its session ends.
    void chatJob(quint64 session, const QString &room);
    // Any thread: ends a chat's event loop, if one runs.
    void endChat();
    void shutDown();

    std::atomic<int> m_connectWaitMs;
    // The running chat, published while its event loop runs.
    QMutex m_chatMutex;
    Chat *m_chat = nullptr;
};

} // namespace Rara
