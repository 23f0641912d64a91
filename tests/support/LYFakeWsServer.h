#pragma once

#include "LYServerEnd.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace LYTest {

// A websocket server on a loopback ephemeral port, for the websocket clients.
//   Accept: completes handshakes, sends the greeting frames to each new
//           client, records every text frame it receives.
//   Refuse: answers every handshake with a refusal and closes.
//   Silent: accepts TCP connections and never answers, so a client's
//           connect wait runs out.
// listenSecure() speaks wss with the given certificate (Accept/Refuse) or
// stays silent over TCP (Silent). Lives on the test's thread: the client's
// own waits turn the events that drive it.
class LYFakeWsServer : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Accept, Refuse, Silent };

    explicit LYFakeWsServer(Mode mode = Mode::Accept, QObject *parent = nullptr);
    ~LYFakeWsServer() override;

    bool listen();
    bool listenSecure(const QSslConfiguration &serverConfig);
    quint16 port() const;
    // ws://127.0.0.1:<port>/ (wss:// and the given host when secure).
    QString url(const QString &host = QStringLiteral("127.0.0.1"),
                const QString &path = QStringLiteral("/")) const;

    // Switches between Accept and Refuse for the handshakes still to come.
    void setMode(Mode mode) { m_mode = mode; }
    void setGreeting(const QStringList &frames) { m_greeting = frames; }
    // The largest frame the server sends (Qt's default: 512 KiB); a longer
    // message goes out in several. For the clients open now and to come.
    void setOutgoingFrameSize(quint64 bytes);
    // Sends a text frame to every open client.
    void sendText(const QString &text);
    // Hands what the clients' sockets still hold to the system now, without
    // the event loop, until nothing is left or timeoutMs passed (false).
    // For a client that reads on another thread: frames sent stay in this
    // thread's socket buffers until its event loop comes round, and one
    // half sent makes Qt's reading side give up after 5 s.
    bool writeOut(int timeoutMs);
    // Closes every client connection from the server's side.
    void closeClients();
    // Closes every client connection properly, as a server's program does
    // (LYServerEnd): a close frame (going away), then, once what was sent has
    // got as far as after says, the end of the server's side (FIN). A text a
    // client sends after that is recorded (receivedAfterEnd()) and answered
    // with a reset, as the system answers for a closed socket.
    void endClients(LYServerEnd::After after);
    // Every client's side has ended (endClients()).
    bool hasEnded() const;
    QStringList receivedAfterEnd() const;

    QStringList received() const { return m_received; }
    int handshakes() const { return m_handshakes; }       // completed handshakes
    int tcpConnections() const { return m_tcpConnections; } // Silent mode: TCP accepts
    int openClients() const;

signals:
    void clientConnected();
    void clientDisconnected();
    void textReceived(const QString &text);
    // The same, naming the client: a fake that routes frames between its
    // clients answers or forwards through it.
    void clientTextReceived(QWebSocket *client, const QString &text);
    void clientLeft(QWebSocket *client);

private:
    void onNewConnection();
    void onNewTcpConnection();
    // The server's side of that client's connection.
    QTcpSocket *linkOf(const QWebSocket *client) const;

    Mode m_mode;
    bool m_secure = false;
    QWebSocketServer *m_server = nullptr;
    QTcpServer *m_tcp = nullptr;
    QList<QPointer<QWebSocket>> m_clients;
    QList<QPointer<QTcpSocket>> m_silent;
    QStringList m_greeting;
    QStringList m_received;
    // The size of m_received when the clients' ends were made; -1 before.
    int m_endedAt = -1;
    int m_ending = 0; // ends asked for and not made yet
    int m_handshakes = 0;
    int m_tcpConnections = 0;
    quint64 m_frameSize = 0; // 0: Qt's default
};

} // namespace LYTest
