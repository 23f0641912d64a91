#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QWebSocket;
class QWebSocketServer;

namespace LYTest {

// The platform's chat on loopback: two websocket listeners, the entry (the
// chat endpoint setting) and the proxy (named in the launch reply). Every
// binary message is a command envelope {0 type, 1 data}; service requests
// (type 3) carry a length-prefixed request packet. It answers the living-info
// and launch requests, the registration (type 1) and heartbeats, pushes chat,
// gift and VIP-entry messages to the proxy's clients on demand, and records
// each command decoded and raw. Lives on the test's thread.
class LYFakeHuyaServer : public QObject
{
    Q_OBJECT
public:
    enum Listener { Entry, Proxy };

    // One command a client sent.
    struct Command
    {
        Listener listener = Entry;
        int connection = 0;  // serial over both listeners, from 1
        int type = -1;       // envelope type; -1: not an envelope
        QString servant;     // service requests
        QString function;
        QVariantMap request; // the "tReq" structure, or the registration's fields
        QByteArray data;     // the envelope's data
        QByteArray raw;      // the whole message
    };

    // One entry of the launch reply's proxy list.
    struct ProxyEntry
    {
        int type = 5;
        QStringList addresses;
    };

    explicit LYFakeHuyaServer(QObject *parent = nullptr);
    ~LYFakeHuyaServer() override;

    bool listen();
    // ws://127.0.0.1:<entry port>/: the chat endpoint.
    QString entryUrl() const;
    // 127.0.0.1:<proxy port>: what the launch reply names by default.
    QString proxyAddress() const;
    quint16 proxyPort() const;

    // The launch reply's proxy list; by default one entry of type 5 naming
    // the proxy listener.
    void setProxyList(const QList<ProxyEntry> &entries)
    {
        m_proxies = entries;
        m_proxiesSet = true;
    }
    void setRegisterResult(int code) { m_registerResult = code; }
    void setLaunchGuid(const QString &guid) { m_guid = guid; }
    // Records but answers nothing.
    void setSilent(bool silent) { m_silent = silent; }
    // Closes each new connection of that listener as soon as it is open.
    void setRefuse(Listener listener, bool refuse) { m_refuse[listener] = refuse; }

    // Pushes (command 7) to every open proxy client.
    void pushChat(qint64 uid, const QString &nick, const QString &content);
    void pushGift(qint64 uid, const QString &nick, const QString &giftName, int count);
    void pushEntry(const QString &nick, const QString &nobleName);
    void pushMessage(qint64 uri, const QByteArray &message);
    // Sends bytes as one binary message to every open client of the listener.
    void sendRaw(Listener listener, const QByteArray &bytes);
    void closeClients(Listener listener);

    QList<Command> commands() const { return m_commands; }
    // Service requests of that function.
    QList<Command> calls(const QString &function) const;
    QList<Command> commandsOfType(int type) const;
    int openClients(Listener listener) const;
    int connections(Listener listener) const { return m_connections[listener]; }

    // The messages the fake sends, for fixtures.
    static QByteArray envelope(int type, const QByteArray &data);
    // A service reply (command 4) of the function with the structure under "tRsp".
    static QByteArray serviceReply(const QString &servant, const QString &function, const QByteArray &structure);
    // Any service packet: the envelope of that type around the length-prefixed
    // request packet whose buffer holds the structure's members under key.
    static QByteArray servicePacket(int type, const QString &servant, const QString &function, const QString &key,
                                    const QByteArray &members);
    static QByteArray launchReply(const QString &guid, const QList<ProxyEntry> &entries);
    static QByteArray registerReply(int code);
    static QByteArray push(qint64 uri, const QByteArray &message);
    static QByteArray chatNotice(qint64 uid, const QString &nick, const QString &content);
    static QByteArray giftPacket(qint64 uid, const QString &nick, const QString &giftName, int count);
    static QByteArray entryBanner(const QString &nick, const QString &nobleName);
    // A client's message read back: fills type, servant, function, request, data.
    static Command decode(const QByteArray &message);

signals:
    void commandReceived();
    void clientConnected(int listener);
    void clientDisconnected(int listener);

private:
    void onNewConnection(Listener listener);
    void onMessage(Listener listener, int connection, QWebSocket *socket, const QByteArray &message);

    QWebSocketServer *m_servers[2] = {nullptr, nullptr};
    QList<QPointer<QWebSocket>> m_clients[2];
    int m_connections[2] = {0, 0};
    bool m_refuse[2] = {false, false};
    int m_serial = 0;
    QList<ProxyEntry> m_proxies;
    bool m_proxiesSet = false;
    int m_registerResult = 0;
    QString m_guid = QStringLiteral("fake-guid");
    bool m_silent = false;
    QList<Command> m_commands;
};

} // namespace LYTest
