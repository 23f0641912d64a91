/*
 * Plays the server end of a keyed binary chat over a websocket, so a client can be taken through
 * its whole exchange on one machine. Each accepted socket gets a Client entry; onMessage()
 * deciphers, records and answers what arrives, and sendFrame() is the one way out, enciphering
 * once that client has a key. The push calls end in sendFrame() too but pass over clients without
 * a key, so a test waits for keyedClients() before pushing. Entries stay in m_clients after a
 * disconnect, which keeps serials and keys readable.
 */
#include "LYFakeWyccServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

namespace LYTest {

// The key must hold at least one byte, since the index into it is taken modulo its size. A short
// key is used again from its start: with 7 bytes, step 7 takes byte 0.
LYRc4::LYRc4(const QByteArray &key)
{
    for (int i = 0; i < 256; ++i)
        m_s[i] = quint8(i);
    quint8 j = 0;
    for (int i = 0; i < 256; ++i) {
        j = quint8(j + m_s[i] + quint8(key.at(i % key.size())));
        std::swap(m_s[i], m_s[j]);
    }
}

// XORs with the keystream, so the same call enciphers and deciphers. m_s, m_i and m_j carry on
// from one call to the next: each frame must pass through once, in wire order, or the later ones
// come out as noise.
QByteArray LYRc4::process(const QByteArray &data)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    for (int n = 0; n < data.size(); ++n) {
        m_i = quint8(m_i + 1);
        m_j = quint8(m_j + m_s[m_i]);
        std::swap(m_s[m_i], m_s[m_j]);
        out[n] = char(quint8(data.at(n)) ^ m_s[quint8(m_s[m_i] + m_s[m_j])]);
    }
    return out;
}

// Only the low byte is kept after the subtraction: U+0000 gives 0xFF, "k" (0x6B) gives 0x6A and
// U+0101 gives 0x00.
QByteArray LYRc4::keyFromText(const QString &text)
{
    QByteArray key;
    for (const QChar c : text)
        key.append(char((c.unicode() - 1) & 0xff));
    return key;
}

// send and recv are null until the key request is answered and are then set together; a set send
// marks the client as keyed. The socket pointer turns null by itself when the socket is deleted.
struct LYFakeWyccServer::Client
{
    QPointer<QWebSocket> socket;
    int serial = 0;
    QString key;
    std::unique_ptr<LYRc4> send; // server to client
    std::unique_ptr<LYRc4> recv; // client to server
};

LYFakeWyccServer::LYFakeWyccServer(QObject *parent)
    : QObject(parent)
    , m_server(new QWebSocketServer(QStringLiteral("fake cc chat"), QWebSocketServer::NonSecureMode, this))
    , m_keyText(QString(QChar(0)) + QStringLiteral("k\u00e9y\u0101-"))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &LYFakeWyccServer::onNewConnection);
}

// Members are destroyed before the QObject base deletes its child sockets, so live connections are
// cut here, while the Client entries their handlers point to still exist.
LYFakeWyccServer::~LYFakeWyccServer()
{
    for (auto &c : m_clients) {
        if (c->socket)
            c->socket->abort();
    }
}

bool LYFakeWyccServer::listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QString LYFakeWyccServer::url() const
{
    return QStringLiteral("ws://127.0.0.1:%1/").arg(m_server->serverPort());
}

// Empty for an unknown serial and for a connection that has not asked for its key.
QString LYFakeWyccServer::keyOf(int connection) const
{
    for (const auto &c : m_clients) {
        if (c->serial == connection)
            return c->key;
    }
    return QString();
}

int LYFakeWyccServer::openClients() const
{
    int n = 0;
    for (const auto &c : m_clients)
        n += c->socket && c->socket->state() == QAbstractSocket::ConnectedState;
    return n;
}

int LYFakeWyccServer::keyedClients() const
{
    int n = 0;
    for (const auto &c : m_clients)
        n += c->socket && c->socket->state() == QAbstractSocket::ConnectedState && c->send;
    return n;
}

QList<LYFakeWyccServer::Message> LYFakeWyccServer::messagesOf(int sid, int command) const
{
    QList<Message> out;
    for (const Message &m : m_messages) {
        if (m.sid == sid && m.command == command)
            out.append(m);
    }
    return out;
}

QByteArray LYFakeWyccServer::zlib(const QByteArray &data)
{
    return qCompress(data).mid(4); // qCompress puts the length in front
}

QByteArray LYFakeWyccServer::frame(int sid, int command, const QByteArray &body, bool compressed)
{
    QByteArray out(8, '\0');
    qToLittleEndian<quint16>(quint16(sid), out.data());
    qToLittleEndian<quint16>(quint16(command), out.data() + 2);
    qToLittleEndian<quint32>(compressed ? 1u : 0u, out.data() + 4);
    if (compressed) {
        // The length in front is that of the compressed bytes, little-endian. The one zlib() cuts
        // off is the big-endian size before compression.
        const QByteArray z = zlib(body);
        QByteArray length(4, '\0');
        qToLittleEndian<quint32>(quint32(z.size()), length.data());
        out.append(length).append(z);
    } else {
        out.append(body);
    }
    return out;
}

void LYFakeWyccServer::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        auto client = std::make_unique<Client>();
        client->socket = socket;
        client->serial = ++m_serial;
        // The entry lives on the heap, so this pointer stays good for the handler after the move
        // and when m_clients grows.
        Client *c = client.get();
        m_clients.push_back(std::move(client));
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, c](const QByteArray &m) { onMessage(c, m); });
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LYFakeWyccServer::onMessage(Client *client, const QByteArray &raw)
{
    Message m;
    m.connection = client->serial;
    m.raw = raw;
    m.enciphered = client->recv != nullptr;
    // Runs for short and unanswered messages as well, because skipping one would leave recv behind
    // the client's keystream.
    m.plain = client->recv ? client->recv->process(raw) : raw;
    if (m.plain.size() >= 8) {
        m.sid = qFromLittleEndian<quint16>(m.plain.constData());
        m.command = qFromLittleEndian<quint16>(m.plain.constData() + 2);
        m.flags = qFromLittleEndian<quint32>(m.plain.constData() + 4);
        m.body = LYMsgPack::read(m.plain.mid(8));
    }
    // Recorded and announced before m_silent is looked at, so a silent server still logs requests.
    m_messages.append(m);
    emit messageReceived();
    if (m_silent)
        return;

    if (m.sid == 6144 && m.command == 1) {
        client->key = m_keyText + QString::number(client->serial);
        LYMsgPackWriter w;
        w.map(1);
        w.string(QStringLiteral("key"));
        w.string(client->key);
        // The key reply goes in clear; both directions are enciphered after it.
        client->send.reset();
        send(client, 6144, 1, w.data(), false);
        const QByteArray key = LYRc4::keyFromText(client->key);
        // Two objects from the same key, because each direction advances its own keystream. A
        // repeated key request starts both afresh.
        client->send.reset(new LYRc4(key));
        client->recv.reset(new LYRc4(key));
    } else if (m.sid == 6144 && m.command == 32) {
        LYMsgPackWriter w;
        w.map(1);
        w.string(QStringLiteral("data"));
        w.map(1);
        w.string(QStringLiteral("token"));
        w.string(QStringLiteral("device-token-%1").arg(client->serial));
        send(client, 6144, 32, w.data(), false);
    } else if (m.sid == 6144 && m.command == 2) {
        LYMsgPackWriter w;
        w.map(1);
        w.string(QStringLiteral("result"));
        w.integer(0);
        send(client, 6144, 2, w.data(), false);
    } else if (m.sid == 40962 && m.command == 3) {
        LYMsgPackWriter w;
        w.map(1);
        w.string(QStringLiteral("follower_num"));
        w.integer(m_followers);
        // This answer and the pushes built by pushMessage() follow setCompressed(); the 6144
        // answers above go out uncompressed.
        send(client, 40962, 3, w.data(), m_compressed);
    }
}

// The state check comes before the cipher: a frame that is not sent must not advance the
// keystream.
void LYFakeWyccServer::sendFrame(Client *client, const QByteArray &frame)
{
    if (!client->socket || client->socket->state() != QAbstractSocket::ConnectedState)
        return;
    client->socket->sendBinaryMessage(client->send ? client->send->process(frame) : frame);
}

void LYFakeWyccServer::send(Client *client, int sid, int command, const QByteArray &body, bool compressed)
{
    sendFrame(client, frame(sid, command, body, compressed));
}

void LYFakeWyccServer::pushMessage(int sid, int command, const QByteArray &body)
{
    for (auto &c : m_clients) {
        if (c->send)
            send(c.get(), sid, command, body, m_compressed);
    }
}

void LYFakeWyccServer::pushRaw(const QByteArray &frame)
{
    for (auto &c : m_clients) {
        if (c->send)
            sendFrame(c.get(), frame);
    }
}

void LYFakeWyccServer::closeClients()
{
    for (auto &c : m_clients) {
        if (c->socket)
            c->socket->close();
    }
}

void LYFakeWyccServer::pushViewers(qint64 count)
{
    LYMsgPackWriter w;
    w.map(1);
    w.string(QStringLiteral("usercount"));
    w.integer(count);
    pushMessage(6144, 9, w.data());
}

QByteArray LYFakeWyccServer::entriesBody(const QList<Entry> &entries)
{
    LYMsgPackWriter w;
    w.map(1);
    w.string(QStringLiteral("data"));
    w.map(1);
    w.string(QStringLiteral("msg_list"));
    w.array(entries.size());
    for (const Entry &e : entries) {
        // MessagePack states a map's size ahead of its pairs, so this count must match the writes
        // below. noble 3, protect -1, wealth 0 gives 1 + 1 + 0 + 1 = 3: a zero is written, a
        // negative is left out.
        const int members = 1 + (e.noble >= 0) + (e.protect >= 0) + (e.wealth >= 0);
        w.map(members);
        w.string(QStringLiteral("name"));
        w.string(e.name);
        if (e.noble >= 0) {
            w.string(QStringLiteral("noble"));
            w.integer(e.noble);
        }
        if (e.protect >= 0) {
            w.string(QStringLiteral("protect"));
            w.integer(e.protect);
        }
        if (e.wealth >= 0) {
            w.string(QStringLiteral("wealth"));
            w.integer(e.wealth);
        }
    }
    return w.data();
}

void LYFakeWyccServer::pushEntries(const QList<Entry> &entries)
{
    pushMessage(512, 2, entriesBody(entries));
}

// Makes {"msg": [{4: text, 7: {130: uid, 197: nick}}]}.
QByteArray LYFakeWyccServer::chatBody(qint64 uid, const QString &nick, const QString &text)
{
    LYMsgPackWriter w;
    w.map(1);
    w.string(QStringLiteral("msg"));
    w.array(1);
    w.map(2);
    w.integer(4);
    w.string(text);
    w.integer(7);
    w.map(2);
    w.integer(130);
    w.integer(uid);
    w.integer(197);
    w.string(nick);
    return w.data();
}

void LYFakeWyccServer::pushChat(qint64 uid, const QString &nick, const QString &text)
{
    pushMessage(515, 32769, chatBody(uid, nick, text));
}

// Writes a bare map, so the caller must already have written the key or array header it belongs
// to.
static void writeGift(LYMsgPackWriter &w, const LYFakeWyccServer::Gift &gift)
{
    w.map(3);
    w.string(QStringLiteral("fromnick"));
    w.string(gift.fromnick);
    w.string(QStringLiteral("saleid"));
    w.integer(gift.saleid);
    w.string(QStringLiteral("num"));
    w.integer(gift.num);
}

QByteArray LYFakeWyccServer::giftBody(const Gift &gift)
{
    LYMsgPackWriter w;
    w.map(1);
    w.string(QStringLiteral("data"));
    writeGift(w, gift);
    return w.data();
}

void LYFakeWyccServer::pushGift(const Gift &gift)
{
    pushMessage(41016, 1, giftBody(gift));
}

// The body is {"bc_list": [...]}, or {"data": {"bc_list": [...]}} with underData. An empty list is
// still pushed, as an array of no elements.
void LYFakeWyccServer::pushGiftBatch(const QList<Gift> &gifts, bool underData)
{
    LYMsgPackWriter w;
    w.map(1);
    if (underData) {
        w.string(QStringLiteral("data"));
        w.map(1);
    }
    w.string(QStringLiteral("bc_list"));
    w.array(gifts.size());
    for (const Gift &g : gifts)
        writeGift(w, g);
    pushMessage(41159, 1, w.data());
}

} // namespace LYTest
