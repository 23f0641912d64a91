#pragma once

#include "LYToolLibGlobal.h"

#include <QObject>
#include <QString>

#include <functional>

class QWebSocket;

namespace Rara {

// A text-frame websocket client. connectWebSocket() waits, with this thread's
// events still turning, until the socket connected, disconnected or the time
// limit passed; every received text frame goes to the callback; a text sent
// while the connection is down reconnects once to the stored address first,
// and is not sent when that fails (sendTextMsg() says so: the caller keeps it).
// An incoming frame or message larger than maxIncomingBytes() closes the
// connection: it is logged as a failed read and reported as a disconnection.
// Used only from the thread that created it.
//
// The callback may hold the reading: until it returns, the socket takes
// nothing more from the connection (what the peer sends waits in the
// system's buffers, and then the peer's flow control holds it); what its
// last read took, at most maxIncomingBytes() and a frame's head, is handed on
// after it. A text sent meanwhile, from inside the callback, leaves at once.
// Once the server has closed its side of the connection, a text is not sent
// (sendTextMsg() says so) and no reconnect is made: a write would draw the
// server's reset, under what it sent before and is not read yet. That is
// handed on first, then the close comes as a disconnection.
class LYTOOLLIB_EXPORT LYWebSocket : public QObject
{
    Q_OBJECT

public:
    // services.ini [Limits] "websocket.maxMessageBytes": the largest incoming
    // frame, and message, in bytes as on the wire (UTF-8 for text), that a
    // connection takes (0 or less takes the default).
    // Read afresh at every connect and reconnect.
    static constexpr qint64 kDefaultMaxIncomingBytes = 1024 * 1024;
    static qint64 maxIncomingBytes();

    explicit LYWebSocket(QObject *parent = nullptr);
    ~LYWebSocket() override;

    void connectWebSocket(QString url, std::function<void(QString)> onText, int timeoutMs);
    // True when the text was handed to a connected socket; false when it
    // was not sent (no connection and no reconnect, or the server has closed
    // its side).
    bool sendTextMsg(QString text);
    void closeWebSocket();
    // At least a quarter of the connection's receive buffer in the system
    // waits unread (LYPosixSocket::receiveBacklogged), so the server may
    // have more, and its close, waiting behind it where this side cannot see
    // them; false without a connection.
    bool receiveBacklogged() const;
    // What the systems at both ends may hold of the server's data at most
    // (LYPosixSocket::backlogAtMostBytes); 0 without a connection.
    int backlogAtMostBytes() const;

signals:
    // A connect or reconnect wait may end: on connection, on disconnection
    // and at the time limit.
    void ConnectFinish();
    // The reconnect inside sendTextMsg() succeeded; the pending text follows.
    void reConnecSucceedtSignal();

protected:
    // The reports of each step, for the twin client to add its own signals
    // and lines. reportConnected() runs after ConnectFinish();
    // reportDisconnected() emits ConnectFinish() itself; reportReconnecting()
    // runs before a reconnect inside sendTextMsg().
    virtual void reportConnected();
    virtual void reportDisconnected();
    virtual void reportReconnecting(const QString &text);

    QWebSocket *webSocket() const { return socket; }
    // The stored address without user info, query or fragment.
    QString loggableAddress() const;

private slots:
    void onConnected();
    void onDisConnected();
    void onTextMsgReceived(QString message);
    void timerOutSlot();

private:
    // Opens the socket on the stored address with the incoming limits of now.
    void openSocket();
    // The server has closed its side of the connection (its FIN has come),
    // whatever it sent before still unread, or the connection is closing.
    bool peerEnded() const;
    // The connection's descriptor while connected; -1 otherwise.
    int connectedDescriptor() const;
    void waitForConnection();

    QWebSocket *socket;
    bool connected = false;
    std::function<void(QString)> onText;
    QString url;
    int timeoutMs = 0;
    // The connection is being closed over a frame or message beyond the limit.
    bool closingOverLimit = false;
    // A message was over the limit in bytes; the connection is being closed
    // and hands on nothing more.
    bool overLimit = false;
};

} // namespace Rara
