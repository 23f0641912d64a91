/*
 * Answers HTTP handshakes and websocket upgrades on one loopback port, and pushes chat frames to
 * the websockets it admits. A plain TCP server peeks at a connection's request head, then either
 * writes the handshake reply itself or passes the untouched socket to a websocket server that does
 * not listen on its own. Session ids issued by the handshake are what later admits a websocket.
 * Calls that touch sockets are posted to m_context on the server thread, while settings and
 * records are exchanged under the mutex. listen() comes first, and limitFlood() has to follow
 * startFlood().
 */
#include "LYFakeInkeServer.h"

#include "LYServerEnd.h"
#include "LYWaitFor.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <limits>

namespace LYTest {

namespace {

// Compared with the whole path, so the closing slash counts: "/socket.io/1" without it gets the
// 403.
const QString kHandshakePath = QStringLiteral("/socket.io/1/");
// What follows this prefix is the session id: "/socket.io/1/websocket/s1x" gives "s1x".
const QString kSocketPath = QStringLiteral("/socket.io/1/websocket/");

} // namespace

// Holds two kinds of state: what callers' threads read or set, under the mutex, and the socket
// objects with the flood's workings, which the server thread uses without a lock. A field that
// moves from the second kind to the first needs the lock at each use.
struct LYFakeInkeServer::Impl
{
    mutable QMutex mutex; // guards the state below
    Handshake handshake = Handshake::Answer;
    Upgrade upgrade = Upgrade::Accept;
    QStringList greeting{QStringLiteral("1::")};
    // Never shrinks: its size numbers the next session, and one id may open several websockets.
    QStringList sessions; // handed out
    QList<QUrlQuery> handshakes;
    // Append-only, because the handlers in onWebSocket() and endSockets() keep an index into it.
    QList<Socket> sockets;
    int stalledUpgrades = 0;

    int flooded = 0;
    qint64 floodedBytes = 0;
    int floodLimit = std::numeric_limits<int>::max();
    // Counts timer ticks, not frames: a tick held back with 50 frames due adds 1.
    int floodHeldBack = 0;

    // Server thread only.
    QTcpServer *tcp = nullptr;
    QWebSocketServer *ws = nullptr;
    // A deleted client leaves a null entry, not a gap, so the later indexes stay right.
    QList<QPointer<QWebSocket>> clients; // by the index of sockets
    QList<QPointer<QTcpSocket>> links;   // their connections, by the same index
    // Kept so that onWebSocket() can find the TCP connection beneath a websocket.
    QList<QPointer<QTcpSocket>> upgrades; // handed to the websocket server
    QPointer<QWebSocket> floodClient;
    std::function<QString(int)> floodFrame;
    int floodRate = 0;
    QElapsedTimer floodClock;
    QTimer *floodTimer = nullptr;

    void floodTick();

    void onTcpConnection(QObject *context);
    void onHead(QTcpSocket *socket);
    void answerHandshake(QTcpSocket *socket, const QByteArray &target);
    void onWebSocket();
    QWebSocket *latestOpen() const;
};

// Loops until the queue is empty, as one newConnection signal may stand for several waiting
// connections. The context lives on the server thread, so onHead() runs there.
void LYFakeInkeServer::Impl::onTcpConnection(QObject *context)
{
    while (QTcpSocket *socket = tcp->nextPendingConnection()) {
        // Read only once the whole head is there; an upgrade's bytes must stay
        // unread for the websocket server.
        QObject::connect(socket, &QTcpSocket::readyRead, context, [this, socket] { onHead(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// Sorts a connection by its request head. peek() leaves the bytes in place, so a head that arrives
// in pieces is looked at afresh on the next readyRead until its blank line has come.
void LYFakeInkeServer::Impl::onHead(QTcpSocket *socket)
{
    const QByteArray head = socket->peek(64 * 1024);
    if (!head.contains("\r\n\r\n"))
        return;
    // One head is handled per connection; without this, later bytes would run onHead() again on a
    // socket that is already answered or handed over.
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    // Lower-casing the head makes both the header's name and its value match in any case.
    if (head.toLower().contains("\r\nupgrade: websocket")) {
        {
            QMutexLocker lock(&mutex);
            if (upgrade == Upgrade::Stall) {
                ++stalledUpgrades;
                // The socket keeps its deleteLater connection, so it is freed once the client
                // gives up. A later setUpgrade() does not revive it.
                return;
            }
        }
        // The websocket server takes ownership of the socket, so the deletion set up in
        // onTcpConnection() must not happen as well.
        QObject::disconnect(socket, &QTcpSocket::disconnected, nullptr, nullptr);
        // Listed before the handover, so that it is there to be found whenever onWebSocket() runs.
        upgrades.append(socket);
        ws->handleConnection(socket);
        return;
    }
    socket->readAll();
    // "GET /socket.io/1/?a=b HTTP/1.1" splits into three parts, of which the second is the target.
    // value(1) gives an empty target for a malformed line, and that ends in the 403.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    answerHandshake(socket, requestLine.value(1));
}

// Settles the outcome and the records under the lock, then writes without it. A path other than
// the handshake's is refused whatever the mode and leaves no record; a handshake refused or closed
// by the mode is still recorded.
void LYFakeInkeServer::Impl::answerHandshake(QTcpSocket *socket, const QByteArray &target)
{
    const QUrl url(QString::fromLatin1(target));
    Handshake mode;
    QString session;
    {
        QMutexLocker lock(&mutex);
        if (url.path() != kHandshakePath) {
            mode = Handshake::Refuse;
        } else {
            handshakes.append(QUrlQuery(url.query()));
            mode = handshake;
            if (mode == Handshake::Answer) {
                // The first session is "s1x", the second "s2x".
                session = QStringLiteral("s%1x").arg(sessions.size() + 1);
                sessions.append(session);
            }
        }
    }
    if (mode == Handshake::Close) {
        socket->abort();
        return;
    }
    // For the first session the body is "s1x:60:60:websocket,xhr-polling", so Content-Length says
    // 31.
    const QByteArray body =
        mode == Handshake::Answer ? session.toLatin1() + ":60:60:websocket,xhr-polling" : QByteArray("forbidden");
    socket->write((mode == Handshake::Answer ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 403 Forbidden\r\n")
                  + QByteArray("Content-Type: text/plain\r\nConnection: close\r\nContent-Length: ")
                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Closes after the pending bytes are written; abort() here would lose the reply.
    socket->disconnectFromHost();
}

// Admits or turns away websockets whose upgrade is already complete, so a refusal reaches the
// client as a close code (1008) and not as an HTTP error.
void LYFakeInkeServer::Impl::onWebSocket()
{
    while (QWebSocket *client = ws->nextPendingConnection()) {
        const QUrl url = client->requestUrl();
        // A path without the prefix gives an empty id, which was never handed out and so is
        // refused.
        const QString session = url.path().startsWith(kSocketPath) ? url.path().mid(kSocketPath.size()) : QString();
        QStringList greet;
        // Stays -1 when the mode is not Accept or the session is unknown; such a client enters
        // neither sockets nor clients.
        int index = -1;
        {
            QMutexLocker lock(&mutex);
            if (upgrade == Upgrade::Accept && sessions.contains(session)) {
                Socket record;
                record.sessionId = session;
                record.query = QUrlQuery(url.query());
                sockets.append(record);
                index = sockets.size() - 1;
                // Copied under the lock, so that the sending below needs none.
                greet = greeting;
            }
        }
        if (index < 0) {
            client->close(QWebSocketProtocol::CloseCodePolicyViolated);
            client->deleteLater();
            continue;
        }
        // Must go with the append to sockets above, and the one to links below: the three lists
        // share an index.
        clients.append(client);
        QPointer<QTcpSocket> link;
        // Matches by the client's port. The search runs to the end, so if a port was used again
        // the newest connection wins.
        for (const QPointer<QTcpSocket> &upgrade : qAsConst(upgrades)) {
            if (upgrade && upgrade->peerPort() == client->peerPort())
                link = upgrade;
        }
        links.append(link);
        QObject::connect(client, &QWebSocket::textMessageReceived, client, [this, index, link](const QString &text) {
            bool ended;
            {
                QMutexLocker lock(&mutex);
                sockets[index].received.append(text);
                // Zero counts as ended too: the server's side may end before any text has come.
                ended = sockets.at(index).endedAt >= 0;
            }
            // Its program would have closed the socket: the system resets.
            // Not from inside the websocket's own signal.
            if (ended && link)
                QTimer::singleShot(0, link.data(), [link] { LYServerEnd::reset(link.data()); });
        });
        // The close code is read while the client still exists. Deletion waits for the event loop,
        // because the client is still emitting this signal.
        QObject::connect(client, &QWebSocket::disconnected, client, [this, index, client] {
            {
                QMutexLocker lock(&mutex);
                sockets[index].open = false;
                sockets[index].closeCode = int(client->closeCode());
            }
            client->deleteLater();
        });
        // Sent after the handlers are connected, so that a quick reply to the greeting is not
        // missed.
        for (const QString &frame : qAsConst(greet))
            client->sendTextMessage(frame);
    }
}

// Sends what the clock says is due by now, not a fixed number per tick, so a late tick catches up.
void LYFakeInkeServer::Impl::floodTick()
{
    // Covers a client that is closing, one already deleted, and a flood started with no websocket
    // open.
    if (!floodClient || floodClient->state() != QAbstractSocket::ConnectedState) {
        floodTimer->stop();
        return;
    }
    // Frames due since the start: at a rate of 500, 40 ms make 500 * 40 / 1000 = 20. Fractions are
    // dropped and come due on a later tick.
    qint64 due = floodClock.elapsed() * floodRate / 1000;
    int sent;
    {
        QMutexLocker lock(&mutex);
        sent = flooded;
        // At the limit the timer runs on with nothing due. With 20 due by the clock and a limit of
        // 10, 10 go; raising the limit releases the other 10 at once.
        due = qMin<qint64>(due, floodLimit);
        if (sent < due && floodClient->bytesToWrite() > 0)
            ++floodHeldBack;
    }
    // In batches, each handed to the system before the next is made; a
    // batch the system did not take all of holds the rest back. A few
    // milliseconds at a time, so that the server hears its clients too.
    QElapsedTimer turn;
    turn.start();
    while (sent < due && floodClient->bytesToWrite() == 0 && turn.elapsed() < 4) {
        // Up to 100 frames a batch: with 250 sent and 320 due it ends at 320, with 400 due at 350.
        const int end = int(qMin<qint64>(due, sent + 100));
        qint64 bytes = 0;
        // floodFrame runs without the mutex, so it may call the getters that lock. It runs on the
        // server thread, so startFlood() or stopFlood() from inside it would wait for itself.
        for (; sent < end; ++sent)
            bytes += floodClient->sendTextMessage(floodFrame(sent));
        // Pushes the batch to the system now; what it does not take shows in bytesToWrite() and
        // ends the loop.
        floodClient->flush();
        QMutexLocker lock(&mutex);
        // Published after each batch, so that a caller can watch the count grow within a tick.
        flooded = sent;
        floodedBytes += bytes;
    }
}

// Searches from the newest back, passing over deleted clients and those whose closing has begun.
QWebSocket *LYFakeInkeServer::Impl::latestOpen() const
{
    for (int i = clients.size() - 1; i >= 0; --i) {
        if (clients.at(i) && clients.at(i)->state() == QAbstractSocket::ConnectedState)
            return clients.at(i);
    }
    return nullptr;
}

LYFakeInkeServer::LYFakeInkeServer() : m_thread(new QThread), m_context(new QObject), m_impl(new Impl)
{
    m_thread->setObjectName(QStringLiteral("LYFakeInkeServer"));
    // Must have no parent to be moved. Functors invoked on it then run on the server thread.
    m_context->moveToThread(m_thread);
    m_thread->start();
}

// Takes things down in a fixed order: sockets closed on their own thread while its event loop
// still runs, then the thread ended, then the objects deleted. The blocking call has to come
// before quit(), as afterwards nothing would run it.
LYFakeInkeServer::~LYFakeInkeServer()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            for (const QPointer<QWebSocket> &c : qAsConst(m_impl->clients)) {
                if (c)
                    c->abort();
            }
            if (m_impl->tcp)
                m_impl->tcp->close();
            if (m_impl->ws)
                m_impl->ws->close();
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // Takes its children along: both servers and the flood timer. Impl goes last, since the
    // handlers of these objects use it.
    delete m_context; // its thread has ended
    delete m_thread;
    delete m_impl;
}

// Creates both servers on the server thread, because a child must live on its parent's thread. The
// blocking call makes m_port valid by the time this returns.
bool LYFakeInkeServer::listen()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_impl->tcp = new QTcpServer(m_context);
            m_impl->ws = new QWebSocketServer(QStringLiteral("fake socket.io"), QWebSocketServer::NonSecureMode,
                                              m_context);
            QObject::connect(m_impl->tcp, &QTcpServer::newConnection, m_context,
                             [this] { m_impl->onTcpConnection(m_context); });
            QObject::connect(m_impl->ws, &QWebSocketServer::newConnection, m_context, [this] { m_impl->onWebSocket(); });
            // Port 0 lets the system pick a free one, so several servers can run side by side.
            if (m_impl->tcp->listen(QHostAddress::LocalHost, 0))
                m_port = m_impl->tcp->serverPort();
        },
        Qt::BlockingQueuedConnection);
    return m_port != 0;
}

QString LYFakeInkeServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void LYFakeInkeServer::setHandshake(Handshake mode)
{
    QMutexLocker lock(&m_impl->mutex);
    m_impl->handshake = mode;
}

// Looked at twice per connection: onHead() checks for Stall, onWebSocket() for Accept. Websockets
// already open are not affected.
void LYFakeInkeServer::setUpgrade(Upgrade mode)
{
    QMutexLocker lock(&m_impl->mutex);
    m_impl->upgrade = mode;
}

void LYFakeInkeServer::setGreeting(const QStringList &frames)
{
    QMutexLocker lock(&m_impl->mutex);
    m_impl->greeting = frames;
}

QList<QUrlQuery> LYFakeInkeServer::handshakes() const
{
    QMutexLocker lock(&m_impl->mutex);
    return m_impl->handshakes;
}

QList<LYFakeInkeServer::Socket> LYFakeInkeServer::sockets() const
{
    QMutexLocker lock(&m_impl->mutex);
    return m_impl->sockets;
}

int LYFakeInkeServer::stalledUpgrades() const
{
    QMutexLocker lock(&m_impl->mutex);
    return m_impl->stalledUpgrades;
}

// A websocket counts as open until its disconnected signal arrives, so the number may lag behind
// closeSockets().
int LYFakeInkeServer::openSockets() const
{
    QMutexLocker lock(&m_impl->mutex);
    int open = 0;
    for (const Socket &s : qAsConst(m_impl->sockets))
        open += s.open ? 1 : 0;
    return open;
}

// Goes socket by socket in order of opening: if the first got "a" and "c" and the second "b" in
// between, the result is a, c, b.
QStringList LYFakeInkeServer::received() const
{
    QMutexLocker lock(&m_impl->mutex);
    QStringList all;
    for (const Socket &s : qAsConst(m_impl->sockets))
        all += s.received;
    return all;
}

// Counts whole frames equal to the text; one that merely contains it does not count.
int LYFakeInkeServer::receivedCount(const QString &text) const
{
    return received().count(text);
}

void LYFakeInkeServer::send(const QString &frame)
{
    send(QStringList{frame});
}

// Returns before anything is sent. The target is chosen when the call runs on the server thread,
// and the whole list goes to that one websocket; with none open the frames are dropped, not kept.
void LYFakeInkeServer::send(const QStringList &frames)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, frames] {
            if (QWebSocket *client = m_impl->latestOpen()) {
                for (const QString &frame : frames)
                    client->sendTextMessage(frame);
                client->flush();
            }
        },
        Qt::QueuedConnection);
}

// Blocks until the counters are reset, so flooded() read afterwards belongs to the new flood. A
// flood already running is replaced.
void LYFakeInkeServer::startFlood(std::function<QString(int serial)> frame, int rate)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, frame, rate] {
            // The flood stays with this websocket, even if a newer one opens later.
            m_impl->floodClient = m_impl->latestOpen();
            m_impl->floodFrame = frame;
            m_impl->floodRate = rate;
            {
                QMutexLocker lock(&m_impl->mutex);
                m_impl->flooded = 0;
                m_impl->floodedBytes = 0;
                m_impl->floodLimit = std::numeric_limits<int>::max();
                m_impl->floodHeldBack = 0;
            }
            m_impl->floodClock.start();
            // Made once and reused by later floods, and made here because a timer fires on the
            // thread it lives on.
            if (!m_impl->floodTimer) {
                m_impl->floodTimer = new QTimer(m_context);
                m_impl->floodTimer->setTimerType(Qt::PreciseTimer);
                m_impl->floodTimer->setInterval(1);
                QObject::connect(m_impl->floodTimer, &QTimer::timeout, m_context, [this] { m_impl->floodTick(); });
            }
            m_impl->floodTimer->start();
        },
        Qt::BlockingQueuedConnection);
}

// Waits for the server thread, so no tick follows its return and flooded() is final.
void LYFakeInkeServer::stopFlood()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            if (m_impl->floodTimer)
                m_impl->floodTimer->stop();
        },
        Qt::BlockingQueuedConnection);
}

int LYFakeInkeServer::flooded() const
{
    QMutexLocker lock(&m_impl->mutex);
    return m_impl->flooded;
}

// Counts from the flood's first frame. startFlood() lifts the limit, so set it after that call.
void LYFakeInkeServer::limitFlood(int frames)
{
    QMutexLocker lock(&m_impl->mutex);
    m_impl->floodLimit = frames;
}

qint64 LYFakeInkeServer::floodedBytes() const
{
    QMutexLocker lock(&m_impl->mutex);
    return m_impl->floodedBytes;
}

int LYFakeInkeServer::floodHeldBack() const
{
    QMutexLocker lock(&m_impl->mutex);
    return m_impl->floodHeldBack;
}

void LYFakeInkeServer::closeSockets()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            for (const QPointer<QWebSocket> &c : qAsConst(m_impl->clients)) {
                if (c && c->state() == QAbstractSocket::ConnectedState)
                    c->close(QWebSocketProtocol::CloseCodeGoingAway);
            }
        },
        Qt::QueuedConnection);
}

// Writes the close frame straight to the TCP connection and leaves the websocket object thinking
// it is open, so texts that come late still reach its handler.
void LYFakeInkeServer::endSockets(LYServerEnd::After after)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, after] {
            for (int index = 0; index < m_impl->clients.size(); ++index) {
                QWebSocket *client = m_impl->clients.at(index);
                QTcpSocket *link = m_impl->links.value(index);
                if (!client || !link || client->state() != QAbstractSocket::ConnectedState)
                    continue;
                // Behind the websocket: a close frame of its own would close
                // the connection at once. Going away (1001), unmasked.
                link->write(QByteArray::fromHex("880203e9"));
                LYServerEnd::when(
                    after, link, m_context,
                    [this, index](int held) {
                        QMutexLocker lock(&m_impl->mutex);
                        // With 3 texts received so far this becomes 3, so received[3] and later
                        // came after the end.
                        m_impl->sockets[index].endedAt = m_impl->sockets.at(index).received.size();
                        m_impl->sockets[index].heldAtEnd = held;
                    },
                    client);
            }
        },
        Qt::QueuedConnection);
}

// Counts websockets ever admitted, closed ones included: to wait for a reconnect after one
// websocket, ask for 2.
bool LYFakeInkeServer::waitForSockets(int count, int timeoutMs) const
{
    return waitFor([this, count] { return sockets().size() >= count; }, timeoutMs);
}

// The count runs from the server's start, not from this call, so texts already received satisfy
// it.
bool LYFakeInkeServer::waitForReceived(const QString &text, int count, int timeoutMs) const
{
    return waitFor([this, text, count] { return receivedCount(text) >= count; }, timeoutMs);
}

// Gives for example 3:::{"ms":[...],"userid":7}. An undefined userId leaves the member out,
// whereas a JSON null is written as null.
QString LYFakeInkeServer::messageFrame(const QJsonArray &messages, const QJsonValue &userId)
{
    QJsonObject payload{{QStringLiteral("ms"), messages}};
    if (!userId.isUndefined())
        payload.insert(QStringLiteral("userid"), userId);
    return QStringLiteral("3:::") + QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

QString LYFakeInkeServer::messageFrame(const QJsonObject &message, const QJsonValue &userId)
{
    return messageFrame(QJsonArray{message}, userId);
}

// The level is passed through as given, so a test can send it as a number, a string or null.
QJsonObject LYFakeInkeServer::from(const QString &nick, const QJsonValue &level)
{
    return {{QStringLiteral("nic"), nick}, {QStringLiteral("lvl"), level}, {QStringLiteral("ptp"), QStringLiteral("1")}};
}

QJsonObject LYFakeInkeServer::chat(const QString &nick, const QJsonValue &level, const QString &text)
{
    return {{QStringLiteral("tp"), QStringLiteral("pub")}, {QStringLiteral("c"), text}, {QStringLiteral("from"), from(nick, level)}};
}

// Has the same "tp" as chat(); what differs is the "gift" object, and "ec" in place of "c".
QJsonObject LYFakeInkeServer::gift(const QString &nick, const QJsonValue &level, const QString &giftName,
                                   const QJsonValue &giftId, const QJsonValue &repeat, const QJsonValue &exp,
                                   const QString &caption)
{
    return {{QStringLiteral("tp"), QStringLiteral("pub")},
            {QStringLiteral("ec"), caption},
            {QStringLiteral("from"), from(nick, level)},
            {QStringLiteral("gift"), QJsonObject{{QStringLiteral("name"), giftName},
                                                 {QStringLiteral("id"), giftId},
                                                 {QStringLiteral("repeat"), repeat},
                                                 {QStringLiteral("exp"), exp}}}};
}

// Carries no "from", unlike the other builders of whole messages.
QJsonObject LYFakeInkeServer::entry(const QString &notice)
{
    return {{QStringLiteral("tp"), QStringLiteral("sys")}, {QStringLiteral("c"), notice}};
}

// Its sender has a nick alone, so it does not use from(), which would add a level.
QJsonObject LYFakeInkeServer::line(const QString &nick, const QString &text)
{
    return {{QStringLiteral("tp"), QStringLiteral("cv")}, {QStringLiteral("c"), text},
            {QStringLiteral("from"), QJsonObject{{QStringLiteral("nic"), nick}}}};
}

} // namespace LYTest
