#pragma once

#include "LYMsgPack.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace LYTest {

// The published RC4 stream cipher, one state per direction.
class LYRc4
{
public:
    explicit LYRc4(const QByteArray &key);
    QByteArray process(const QByteArray &data);
    // The key the CC chat sends as text: each UTF-16 unit minus 1, to a byte.
    static QByteArray keyFromText(const QString &text);

private:
    quint8 m_s[256];
    quint8 m_i = 0;
    quint8 m_j = 0;
};

// The CC chat on loopback: one websocket listener, one binary frame per
// message (8-byte little-endian header sid, command, flags; MessagePack body;
// flags bit 0: a 4-byte length and a zlib stream instead). It answers the key
// request (in clear, with a key of its own per connection), the device-token
// request and the registration, and the follow query with the follower count;
// from the key on, it enciphers and deciphers each connection's frames with
// RC4 both ways. It records each message decoded and raw, and pushes viewer
// counts, entries, chat (integer keys), gifts and gift batches to every keyed
// client on demand, compressed when asked. Lives on the test's thread.
class LYFakeWyccServer : public QObject
{
    Q_OBJECT
public:
    struct Message
    {
        int connection = 0; // serial, from 1
        int sid = -1;       // -1: shorter than a header
        int command = -1;
        quint32 flags = 0;
        bool enciphered = false;
        LYMsgPackValue body;
        QByteArray plain; // deciphered frame
        QByteArray raw;   // as received
    };

    struct Entry
    {
        QString name;
        int noble = 0, protect = 0, wealth = 0; // -1: member left out
    };

    struct Gift
    {
        QString fromnick;
        qint64 saleid = 0;
        qint64 num = 1;
    };

    explicit LYFakeWyccServer(QObject *parent = nullptr);
    ~LYFakeWyccServer() override;

    bool listen();
    // ws://127.0.0.1:<port>/
    QString url() const;

    // Connection n gets keyText + n as its key text. The default holds a
    // character whose code minus 1 wraps (U+0000) and one above a byte.
    void setKeyText(const QString &text) { m_keyText = text; }
    QString keyOf(int connection) const;
    void setCompressed(bool compressed) { m_compressed = compressed; }
    void setSilent(bool silent) { m_silent = silent; }
    void setFollowers(qint64 n) { m_followers = n; }

    void pushViewers(qint64 count);
    void pushEntries(const QList<Entry> &entries);
    void pushChat(qint64 uid, const QString &nick, const QString &text);
    void pushGift(const Gift &gift);
    // underData: the list inside "data" instead of the object itself.
    void pushGiftBatch(const QList<Gift> &gifts, bool underData = false);
    // Any message: body is MessagePack bytes.
    void pushMessage(int sid, int command, const QByteArray &body);
    // Bytes as one binary message, enciphered for keyed clients.
    void pushRaw(const QByteArray &frame);
    void closeClients();

    QList<Message> messages() const { return m_messages; }
    QList<Message> messagesOf(int sid, int command) const;
    int connections() const { return m_serial; }
    int openClients() const;
    // Clients past the key exchange.
    int keyedClients() const;

    // One frame: header and body, compressed when asked.
    static QByteArray frame(int sid, int command, const QByteArray &body, bool compressed = false);
    // zlib stream of data (no length in front).
    static QByteArray zlib(const QByteArray &data);

    // Bodies the fake pushes, for fixtures.
    static QByteArray chatBody(qint64 uid, const QString &nick, const QString &text);
    static QByteArray giftBody(const Gift &gift);
    static QByteArray entriesBody(const QList<Entry> &entries);

signals:
    void messageReceived();

private:
    struct Client;
    void onNewConnection();
    void onMessage(Client *client, const QByteArray &raw);
    void send(Client *client, int sid, int command, const QByteArray &body, bool compressed);
    void sendFrame(Client *client, const QByteArray &frame);

    QWebSocketServer *m_server;
    std::vector<std::unique_ptr<Client>> m_clients;
    int m_serial = 0;
    QString m_keyText;
    bool m_compressed = false;
    bool m_silent = false;
    qint64 m_followers = 0;
    QList<Message> m_messages;
};

} // namespace LYTest
