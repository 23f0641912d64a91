/*
 * Plays a chat service over two loopback websocket listeners that share one command log and one
 * connection counter. Each binary message is decoded into a Command, logged and signalled, and
 * then answered according to its envelope type and function name. The static builders turn plain
 * values into complete messages or message bodies, and the instance methods choose which of them
 * to send and to which sockets. listen() has to succeed before the port and address getters, or
 * the default launch reply, give anything a client can connect to.
 */
#include "LYFakeHuyaServer.h"

#include "LYTarsReader.h"
#include "LYTarsWriter.h"

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

namespace LYTest {

namespace {

// The extra struct level is what decode() expects of a map value: it reads the bytes as a message
// of their own and takes the structure at tag 0.
QByteArray structAtZero(const QByteArray &members)
{
    LYTarsWriter w;
    w.beginStruct(0);
    w.raw(members);
    w.endStruct();
    return w.data();
}

} // namespace

LYFakeHuyaServer::LYFakeHuyaServer(QObject *parent)
    : QObject(parent)
{
    // The index doubles as the Listener value, so Entry must stay 0 and Proxy 1 for the
    // two-element arrays to match the enum.
    for (int i = 0; i < 2; ++i) {
        const auto listener = Listener(i);
        m_servers[i] = new QWebSocketServer(QStringLiteral("fake chat"), QWebSocketServer::NonSecureMode, this);
        connect(m_servers[i], &QWebSocketServer::newConnection, this, [this, listener] { onNewConnection(listener); });
    }
}

LYFakeHuyaServer::~LYFakeHuyaServer()
{
    for (auto &clients : m_clients) {
        for (const QPointer<QWebSocket> &c : clients) {
            if (c)
                c->abort();
        }
    }
}

bool LYFakeHuyaServer::listen()
{
    // Port 0 lets the system pick a free port, so several fakes can run at once. If the entry
    // fails to listen, the proxy is not tried.
    return m_servers[Entry]->listen(QHostAddress::LocalHost, 0) && m_servers[Proxy]->listen(QHostAddress::LocalHost, 0);
}

QString LYFakeHuyaServer::entryUrl() const
{
    return QStringLiteral("ws://127.0.0.1:%1/").arg(m_servers[Entry]->serverPort());
}

quint16 LYFakeHuyaServer::proxyPort() const
{
    return m_servers[Proxy]->serverPort();
}

QString LYFakeHuyaServer::proxyAddress() const
{
    return QStringLiteral("127.0.0.1:%1").arg(proxyPort());
}

void LYFakeHuyaServer::onNewConnection(Listener listener)
{
    // One signal may find several sockets waiting; the loop takes them until
    // nextPendingConnection() returns null.
    while (QWebSocket *socket = m_servers[listener]->nextPendingConnection()) {
        socket->setParent(this);
        // Both counters go up before the refusal check, so a refused connection uses a serial and
        // shows in connections(), though it never enters m_clients and emits no clientConnected.
        // If the first is refused, the next one accepted has serial 2.
        const int serial = ++m_serial;
        ++m_connections[listener];
        if (m_refuse[listener]) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("refused"));
            socket->deleteLater();
            continue;
        }
        m_clients[listener].append(socket);
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, listener, serial, socket](const QByteArray &m) { onMessage(listener, serial, socket, m); });
        // The socket leaves the list before the signal goes out, so a slot that calls
        // openClients() no longer finds it. It is deleted later because it is still emitting
        // disconnected here.
        connect(socket, &QWebSocket::disconnected, this, [this, listener, socket] {
            m_clients[listener].removeAll(socket);
            socket->deleteLater();
            emit clientDisconnected(listener);
        });
        emit clientConnected(listener);
    }
}

// Unpacks from the outside in: envelope, then packet, then argument map, then structure. Whatever
// a layer lacks leaves its fields at their defaults, while raw holds the whole message in any
// case.
LYFakeHuyaServer::Command LYFakeHuyaServer::decode(const QByteArray &message)
{
    Command command;
    command.raw = message;
    bool ok = false;
    const QVariantMap envelope = LYTarsReader::read(message, &ok);
    if (!ok || !LYTarsReader::has(envelope, 0))
        return command;
    command.type = int(LYTarsReader::integer(envelope, 0));
    command.data = LYTarsReader::bytes(envelope, 1);
    // A registration has no packet around it: the envelope's data is already the list of fields.
    if (command.type == 1) {
        command.request = LYTarsReader::read(command.data);
    } else if (command.type == 3 && command.data.size() >= 4) {
        // The first four bytes are the length prefix. They are skipped and not compared with the
        // real size; the size check before only makes sure they are there.
        const QVariantMap packet = LYTarsReader::read(command.data.mid(4));
        command.servant = LYTarsReader::string(packet, 5);
        command.function = LYTarsReader::string(packet, 6);
        const QVariantMap buffer = LYTarsReader::read(LYTarsReader::bytes(packet, 7));
        // The map arrives as a list of key and value pairs. Only the value under "tReq" is kept,
        // and it is a byte string that has to be read once more before its structure at tag 0 can
        // be taken.
        for (const QVariant &pair : LYTarsReader::list(buffer, 0)) {
            const QVariantList kv = pair.toList();
            if (kv.size() == 2 && kv.at(0).toByteArray() == "tReq")
                command.request = LYTarsReader::structure(LYTarsReader::read(kv.at(1).toByteArray()), 0);
        }
    }
    return command;
}

void LYFakeHuyaServer::onMessage(Listener listener, int connection, QWebSocket *socket, const QByteArray &message)
{
    Command command = decode(message);
    command.listener = listener;
    command.connection = connection;
    m_commands.append(command);
    // Emitted before the silent check and before any answer, so a directly connected slot can
    // still call setSilent() or change the reply for this very command.
    emit commandReceived();
    if (m_silent)
        return;
    // Types other than 1 and 3, and functions not named below, are logged but get no answer.
    if (command.type == 1) {
        socket->sendBinaryMessage(registerReply(m_registerResult));
    } else if (command.type == 3) {
        if (command.function == QLatin1String("getLivingInfo")) {
            LYTarsWriter info;
            info.integer(0, 1);
            socket->sendBinaryMessage(serviceReply(command.servant, command.function, info.data()));
        } else if (command.function == QLatin1String("doLaunch")) {
            // The default is built per request because the proxy's port is known only after
            // listen(). The separate flag lets an empty list set by a test count as a choice: the
            // reply then names no proxy at all.
            const QList<ProxyEntry> entries = m_proxiesSet ? m_proxies : QList<ProxyEntry>{ProxyEntry{5, {proxyAddress()}}};
            socket->sendBinaryMessage(launchReply(m_guid, entries));
        } else if (command.function == QLatin1String("OnUserHeartBeat")) {
            LYTarsWriter beat;
            beat.integer(0, 0);
            socket->sendBinaryMessage(serviceReply(command.servant, command.function, beat.data()));
        }
    }
}

QList<LYFakeHuyaServer::Command> LYFakeHuyaServer::calls(const QString &function) const
{
    QList<Command> out;
    for (const Command &c : m_commands) {
        if (c.type == 3 && c.function == function)
            out << c;
    }
    return out;
}

QList<LYFakeHuyaServer::Command> LYFakeHuyaServer::commandsOfType(int type) const
{
    QList<Command> out;
    for (const Command &c : m_commands) {
        if (c.type == type)
            out << c;
    }
    return out;
}

int LYFakeHuyaServer::openClients(Listener listener) const
{
    int open = 0;
    // A socket that is still closing stays in the list until it disconnects, so the state is
    // checked as well as the pointer.
    for (const QPointer<QWebSocket> &c : m_clients[listener])
        open += c && c->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
}

void LYFakeHuyaServer::sendRaw(Listener listener, const QByteArray &bytes)
{
    for (const QPointer<QWebSocket> &c : m_clients[listener]) {
        if (c && c->state() == QAbstractSocket::ConnectedState)
            c->sendBinaryMessage(bytes);
    }
}

void LYFakeHuyaServer::closeClients(Listener listener)
{
    for (const QPointer<QWebSocket> &c : m_clients[listener]) {
        if (c)
            c->close();
    }
}

void LYFakeHuyaServer::pushMessage(qint64 uri, const QByteArray &message)
{
    sendRaw(Proxy, push(uri, message));
}

// Uri and body have to match: 1400 goes with chatNotice(), 6501 with giftPacket() and 6110 with
// entryBanner(). pushMessage() does not check this, so a test can send an odd pair through it.
void LYFakeHuyaServer::pushChat(qint64 uid, const QString &nick, const QString &content)
{
    pushMessage(1400, chatNotice(uid, nick, content));
}

void LYFakeHuyaServer::pushGift(qint64 uid, const QString &nick, const QString &giftName, int count)
{
    pushMessage(6501, giftPacket(uid, nick, giftName, count));
}

void LYFakeHuyaServer::pushEntry(const QString &nick, const QString &nobleName)
{
    pushMessage(6110, entryBanner(nick, nobleName));
}

QByteArray LYFakeHuyaServer::envelope(int type, const QByteArray &data)
{
    LYTarsWriter w;
    w.integer(0, type);
    w.bytes(1, data);
    return w.data();
}

QByteArray LYFakeHuyaServer::serviceReply(const QString &servant, const QString &function, const QByteArray &structure)
{
    return servicePacket(4, servant, function, QStringLiteral("tRsp"), structure);
}

QByteArray LYFakeHuyaServer::servicePacket(int type, const QString &servant, const QString &function,
                                           const QString &key, const QByteArray &members)
{
    LYTarsWriter buffer;
    // A map of one pair: the key follows at tag 0 and its value at tag 1. The count in the head
    // must equal the pairs written after it.
    buffer.mapHead(0, 1);
    buffer.string(0, key);
    buffer.bytes(1, structAtZero(members));

    LYTarsWriter packet;
    packet.integer(1, 3);
    packet.integer(2, 0);
    packet.integer(3, 0);
    packet.integer(4, 0);
    packet.string(5, servant);
    packet.string(6, function);
    packet.bytes(7, buffer.data());
    packet.integer(8, 0);
    // Two empty maps: a head with count 0 and nothing behind it.
    packet.mapHead(9, 0);
    packet.mapHead(10, 0);

    QByteArray withLength(4, '\0');
    // The length is big-endian and counts its own four bytes: a packet of 100 bytes gets 104,
    // written 00 00 00 68.
    qToBigEndian<quint32>(quint32(packet.data().size() + 4), reinterpret_cast<uchar *>(withLength.data()));
    return envelope(type, withLength + packet.data());
}

// Each list head states how many elements follow, and every element is written at tag 0, both the
// structures and the addresses inside them. A count that differs from the elements written would
// shift everything read after it.
QByteArray LYFakeHuyaServer::launchReply(const QString &guid, const QList<ProxyEntry> &entries)
{
    LYTarsWriter rsp;
    rsp.string(0, guid);
    rsp.integer(1, 1234);
    rsp.listHead(2, entries.size());
    for (const ProxyEntry &e : entries) {
        rsp.beginStruct(0);
        rsp.integer(0, e.type);
        rsp.listHead(1, e.addresses.size());
        for (const QString &a : e.addresses)
            rsp.string(0, a);
        rsp.endStruct();
    }
    rsp.integer(3, 0);
    // The servant is fixed here, whereas the other service replies repeat the one from the
    // request.
    return serviceReply(QStringLiteral("liveui"), QStringLiteral("doLaunch"), rsp.data());
}

QByteArray LYFakeHuyaServer::registerReply(int code)
{
    LYTarsWriter rsp;
    rsp.integer(0, code);
    rsp.integer(1, 0);
    rsp.string(2, QString());
    rsp.string(3, QString());
    return envelope(2, rsp.data());
}

// Wraps the body twice: as a byte string at tag 2 beside its uri, then as the data of a type 7
// envelope.
QByteArray LYFakeHuyaServer::push(qint64 uri, const QByteArray &message)
{
    LYTarsWriter w;
    w.integer(0, 1);
    w.integer(1, uri);
    w.bytes(2, message);
    w.integer(3, 1);
    return envelope(7, w.data());
}

QByteArray LYFakeHuyaServer::chatNotice(qint64 uid, const QString &nick, const QString &content)
{
    LYTarsWriter w;
    w.beginStruct(0);
    w.integer(0, uid);
    // Deliberately unequal to the field before it, so a reader that takes the wrong tag shows up:
    // uid 100 gives 101 here.
    w.integer(1, uid + 1);
    w.string(2, nick);
    w.integer(3, 1);
    w.string(4, QStringLiteral("http://avatar.invalid/a.png"));
    w.endStruct();
    // Tags start again outside the sender structure, so 1 to 3 here do not clash with 1 to 3
    // inside it.
    w.integer(1, 11);
    w.integer(2, 22);
    w.string(3, content);
    w.integer(4, 0);
    // A decoration list the page reads past without acting on it.
    w.listHead(8, 1);
    w.beginStruct(0);
    w.integer(0, 10400);
    w.integer(1, 0);
    w.bytes(2, QByteArray("\x01\x02\x03", 3));
    w.endStruct();
    // Comes after the list, so it is read correctly only if the list was passed over in full.
    w.integer(11, 99);
    return w.data();
}

QByteArray LYFakeHuyaServer::giftPacket(qint64 uid, const QString &nick, const QString &giftName, int count)
{
    LYTarsWriter w;
    w.integer(0, 4);
    w.string(1, QStringLiteral("pay"));
    w.integer(2, count);
    w.integer(3, 55);
    w.integer(4, uid);
    w.string(5, QStringLiteral("anchor"));
    w.string(6, nick);
    w.string(7, QString());
    // Tags may leave gaps but must keep rising. From 15 on, a tag no longer fits the one-byte
    // field head and takes a second byte, so 18 and 20 exercise that longer form.
    w.boolean(18, true);
    w.string(20, giftName);
    return w.data();
}

QByteArray LYFakeHuyaServer::entryBanner(const QString &nick, const QString &nobleName)
{
    LYTarsWriter w;
    w.integer(0, 777);
    w.string(1, nick);
    w.integer(2, 55);
    // The nested structure has its own tag numbering and repeats 777 and 55 from outside. The
    // noble name is found only in here, the nickname only outside.
    w.beginStruct(3);
    w.integer(0, 777);
    w.integer(1, 55);
    w.integer(2, 0);
    w.string(3, nobleName);
    w.integer(4, 3);
    w.endStruct();
    w.string(6, QStringLiteral("http://logo.invalid/l.png"));
    w.boolean(7, false);
    return w.data();
}

} // namespace LYTest
