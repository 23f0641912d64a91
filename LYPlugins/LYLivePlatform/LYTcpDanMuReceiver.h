#pragma once

#include "LYDanMuReceiver.h"
#include "LYTcpSocket.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVector>

#include <atomic>

namespace Rara {

// The life cycle of a chat receiver on a raw TCP connection; a platform
// gives its look-up, its codec and its frames.
//
// startDanMu (owning thread) reports "准备连接弹幕~" and "准备连接服务器~",
// closes a connection still open and queues one connect job, then returns.
// A platform whose start runs a whole stop first says so
// (setStartReportsStop): the stop's two status lines then come between the
// start's two.
// The job, on the receiver's thread: prepare() once per receiver, the
// platform's lookUp(), resetCodec(), the connect, "房间连接成功!..." or
// "房间连接失败!", and loginFrames(). A job whose session ended (a stop or a
// newer start came) gives up at its next step and reports nothing.
//
// Every read with bytes goes to feed() on the socket's thread. While the host
// lags (see LYDanMuReceiver) the socket's thread reads nothing, and the
// server's flow control holds the rest. The keep-alive runs only while
// connected, also while the reading waits, and stops being sent once the
// server has closed its side or reset the connection (what it sent before is
// still read, then the close or the error, reported as PeerClosed or
// ReadFailed). It, and every other frame the platform writes once logged in
// (sendUnderKeepAliveRule()), follows the keep-alive's rule
// (LYKeepAliveRule): from when the reading waits for the host while unread
// data fills the receive buffer until the first tick once the reading has
// stopped waiting (a whole period without a wait, in which it kept up with
// the server or read past what the wait left behind), nothing is written;
// that tick sends the frames held meanwhile, then the keep-alive, unless the
// server's close has come by then. While the host keeps up the keep-alive
// goes out at every tick. With a silence limit set,
// a connection that delivered nothing for that many keep-alive periods, the
// reading not waiting for the host meanwhile, counts as lost. A lost
// connection (the peer closed, a read failed, a frame could not be sent
// whole, the server fell silent, or the platform says so with
// connectionLost()) either restarts the chat after the back-off, with a
// stop's and a start's status lines, reports "房间连接失败!" once and stays
// down until the host starts again, or connects again quietly, without a
// status line; which one may depend on the cause.
//
// stopDanMu: keep-alive off, "准备退出服务器~", the logout frame, close,
// "退出服务器成功~". startDanMu and stopDanMu never wait for a look-up or a
// connect in progress; only shutDown() joins.
//
// A platform calls shutDown() first thing in its destructor, after its own
// stop if it reports one there.
class LYTcpDanMuReceiver : public LYDanMuReceiver
{
    Q_OBJECT
public:
    enum class OnLoss {
        Restart,      // start the chat again after the back-off
        ReportFailed, // report a failed connection once and stay down
        // Look up and connect again without status lines, at the next
        // keep-alive tick (at once when the tick itself found the server
        // silent); an attempt that fails is made again at each tick after it,
        // until one connects or the chat stops.
        Reconnect,
    };
    // Why a connection counts as lost.
    enum class Loss {
        PeerClosed,   // a read of end-of-stream
        ReadFailed,   // a read error (a reset, ...)
        SendFailed,   // a frame could not be sent whole
        StreamBroken, // the platform's codec gave up on the bytes
        Silent,       // nothing arrived for the silence limit
    };

    // Where a look-up says the chat is.
    struct ChatServer
    {
        QString host;
        int port = 0;
        // The address a restart starts from; empty: the one the host gave.
        QString room;
        bool isValid() const { return !host.isEmpty() && port > 0 && port < 65536; }
    };

    LYTcpDanMuReceiver(int keepAliveMs, OnLoss onLoss);
    ~LYTcpDanMuReceiver() override;


    // Any thread: the current session has a connection that was not lost.
    bool isConnected() const;

    // Keep-alive periods without a byte from the server after which the
    // connection counts as lost (Loss::Silent); 0, the default, never. Only
    // for a platform whose server answers its keep-alive: elsewhere a quiet
    // room would pass for a dead connection.
    void setSilenceLimit(int keepAlivePeriods) { m_silenceLimit = keepAlivePeriods; }
    int silenceLimit() const { return m_silenceLimit; }

    // Owning thread. On, every start (a restart's too) stops first as
    // stopDanMu does, status lines included: "准备连接弹幕~", "准备退出服务器~",
    // "退出服务器成功~", "准备连接服务器~". Off by default.
    void setStartReportsStop(bool on) { m_startReportsStop = on; }

protected:
    void startChat(const QString &room) override;
    void stopChat() override;

    // The platform's part. Receiver's thread, once, before the first look-up.
    virtual void prepare() {}
    // Receiver's thread: finds the chat server and whatever the platform's
    // login needs. A long look-up may check isCurrent(session) between its
    // steps. No read of an earlier connection runs meanwhile, so it may
    // replace what the codec and the record writer use.
    virtual ChatServer lookUp(const QString &room, quint64 session) = 0;
    // Receiver's thread, before each connect: forget the last connection.
    virtual void resetCodec() = 0;
    // Socket's thread: every read with bytes, in order.
    virtual void feed(const char *data, int size) = 0;
    // Socket's thread, inside feed(): the session the bytes were read for.
    // What they give is written for it, so that it is dropped once that
    // session has ended, however far the read had come by then.
    quint64 readSession() const { return m_readSession; }
    // Sent in this order once connected.
    virtual QVector<QByteArray> loginFrames() = 0;
    // Built at each tick while connected; empty: nothing is sent.
    virtual QByteArray keepAliveFrame() { return QByteArray(); }
    // Sent on a stop before closing (its failure does not matter).
    virtual QByteArray logoutFrame() { return QByteArray(); }
    // What a lost connection leads to; by default the same for every cause.
    virtual OnLoss onLoss(Loss cause) const
    {
        Q_UNUSED(cause)
        return m_onLoss;
    }
    // A split several platforms make: a server that closed the connection or
    // fell silent is reported once and left down; a read error, a frame that
    // could not be sent and a broken stream start the chat again.
    static OnLoss reportEndsRestartErrors(Loss cause);

    // Sends the keep-alive frame while connected, and counts the periods the
    // server stayed silent.
    void keepAliveTick() override;
    void resumeReading() override;

    // Any thread: sends the frame whole; when it cannot, the connection
    // counts as lost and the result is false. Once the server has closed
    // its side or reset the connection, nothing is sent (false) and nothing
    // counts as lost: the reading reports the close or the error after what
    // the server sent before it.
    bool send(const QByteArray &frame);
    // Any thread, for a frame written once chats may flow (an answer to the
    // server, a heartbeat of its own): sent as send() does, unless
    // the keep-alive's rule holds writes now; then it waits, and goes out at
    // the first tick that the rule lets a keep-alive out, before it, in the
    // order such frames came (one of each: the same frame again adds
    // nothing). True when sent or kept.
    bool sendUnderKeepAliveRule(const QByteArray &frame);
    // Any thread: the connection is lost or unusable. Acts once per
    // connection, as onLoss(cause) says; nothing when not connected.
    void connectionLost(const QString &why, Loss cause = Loss::StreamBroken);

    // Ends the session without status lines, closes the connection, drops
    // queued jobs and waits for the running one. Idempotent.
    void shutDown();

private:
    // quiet: a Reconnect attempt, which reports nothing.
    void connectJob(quint64 session, const QString &room, bool quiet);
    // Owning thread, at a tick while connected that the keep-alive's rule
    // lets out: the frames it held, then the keep-alive frame.
    void sendKeepAlive();
    // Owning thread: queues the quiet attempt a Reconnect left due.
    void reconnectIfDue();
    void onRead(quint64 session, char *data, int len);

    const OnLoss m_onLoss;
    // Receiver's thread only.
    bool m_prepared = false;
    // Owning thread only.
    int m_silenceLimit = 0;
    bool m_startReportsStop = false;
    int m_quietPeriods = 0;
    // Set by every read with bytes, taken by the keep-alive tick.
    std::atomic<bool> m_heard{false};
    // Frames the keep-alive's rule held, in order.
    QMutex m_heldMutex;
    QVector<QByteArray> m_heldFrames;
    // The session whose connection is up; 0 when none.
    std::atomic<quint64> m_connected{0};
    // The session a quiet attempt is due for at the next tick; 0 when none.
    std::atomic<quint64> m_reconnectDue{0};
    // Held while a read is handled, so a connect job can wait for the reads
    // of an earlier connection to be over before it resets their state.
    QMutex m_readMutex;
    // The session of the read under way; under m_readMutex.
    quint64 m_readSession = 0;
    // Last, so it goes first: its destructor waits for a running callback.
    LYTcpSocket m_socket;
};

} // namespace Rara
