/*
 * Runs a TCP listener and its sockets on a thread of their own and drives them through queued
 * calls. Writes from scripts, handler answers and on-demand items all pass through writeNow(),
 * which then tells the write observer. What arrives goes through takeIncoming() into records under
 * m_mutex, and m_changed wakes a waiting test. The sockets, the outbox and the pause flag stay on
 * the server thread and need no lock. Script, handler and observer are copied out under the lock
 * and used outside it, so a callback may use the locked getters.
 */
#include "LYFakeTcpServer.h"

#include "LYServerEnd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace LYTest {

LYFakeTcpServer::LYFakeTcpServer()
    : m_context(new QObject)
{
    m_thread.setObjectName(QStringLiteral("LYFakeTcpServer"));
    // Lambdas queued to m_context run on m_thread from here on, so the server, sockets and timers
    // they create belong to that thread.
    m_context->moveToThread(&m_thread);
    // Deferred deletions are still carried out when a thread finishes, so m_context and its
    // children are destroyed on the thread they live on.
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
}

LYFakeTcpServer::~LYFakeTcpServer()
{
    if (m_thread.isRunning()) {
        // The call blocks so that every socket is aborted before quit() ends the event loop. For
        // the same reason the destructor must not run on the server thread: it would wait for
        // itself.
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                for (const QPointer<QTcpSocket> &socket : qAsConst(m_sockets)) {
                    if (socket)
                        socket->abort();
                }
                if (m_server)
                    m_server->close();
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    } else {
        // The thread never ran, so finished will not come and nothing else would delete m_context.
        delete m_context;
    }
}

void LYFakeTcpServer::setScript(const QVector<Step> &steps)
{
    QMutexLocker lock(&m_mutex);
    m_defaultScript = steps;
}

void LYFakeTcpServer::setScript(int connection, const QVector<Step> &steps)
{
    QMutexLocker lock(&m_mutex);
    m_scripts.insert(connection, steps);
}

void LYFakeTcpServer::setHandler(Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_handler = std::move(handler);
}

void LYFakeTcpServer::setWriteObserver(WriteObserver observer)
{
    QMutexLocker lock(&m_mutex);
    m_writeObserver = std::move(observer);
}

bool LYFakeTcpServer::listen()
{
    // A repeated call does not bind again; it reports whether the first one got a port.
    if (m_thread.isRunning())
        return m_port != 0;
    m_thread.start();
    bool ok = false;
    // Blocking keeps the reference to ok valid and has m_port set before the caller can ask for
    // port().
    QMetaObject::invokeMethod(
        m_context,
        [this, &ok] {
            m_server = new QTcpServer(m_context);
            QObject::connect(m_server, &QTcpServer::newConnection, m_context, [this] { acceptPending(); });
            ok = m_server->listen(QHostAddress::LocalHost, 0);
            m_port = ok ? m_server->serverPort() : 0;
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

void LYFakeTcpServer::acceptPending()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(m_context);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The index serves both m_sockets and m_records. Neither list ever shrinks, so a number
        // stays valid after its connection has gone; the QPointer is then null.
        const int index = m_sockets.size();
        m_sockets.append(socket);
        {
            // The record must exist before the signals are connected and the script starts,
            // because all of them index m_records.
            QMutexLocker lock(&m_mutex);
            Record record;
            record.peerPort = socket->peerPort();
            m_records.append(record);
            m_changed.wakeAll();
        }
        QObject::connect(socket, &QTcpSocket::readyRead, m_context,
                         [this, socket, index] { takeIncoming(index, socket, socket->readAll(), true); });
        QObject::connect(socket, &QTcpSocket::disconnected, m_context, [this, index] {
            QMutexLocker lock(&m_mutex);
            m_records[index].open = false;
            m_changed.wakeAll();
        });
        // Plays on the spot up to the first Wait, so a script that opens with a write greets the
        // client during the accept.
        runStep(index, 0);
    }
}

// Records the chunk first, then resets an ended connection or asks the handler. mayAnswer is false
// when writeNow() passes in the last bytes of a connection that failed: the handler still sees
// them, but its answer is dropped.
void LYFakeTcpServer::takeIncoming(int connection, QTcpSocket *socket, const QByteArray &chunk, bool mayAnswer)
{
    if (chunk.isEmpty())
        return;
    Handler handler;
    bool ended;
    {
        QMutexLocker lock(&m_mutex);
        m_records[connection].received += chunk;
        m_all += chunk;
        handler = m_handler;
        // Read under the same lock as the append, so the chunk and the end are seen in one
        // consistent order.
        ended = m_records.at(connection).endedAt >= 0;
        m_changed.wakeAll();
    }
    if (ended) {
        // Its program would have closed the socket: the system resets.
        LYServerEnd::reset(socket);
        return;
    }
    if (handler) {
        const QByteArray answer = handler(connection, chunk);
        // The answer is written directly, while a send() made inside the handler is only queued
        // and so leaves after it.
        if (mayAnswer && !answer.isEmpty() && socket->state() == QAbstractSocket::ConnectedState)
            writeNow(connection, socket, answer);
    }
}

// Plays steps from index until a Wait, a Close or a lost connection. For Write, Wait 50, Write the
// first call handles steps 0 and 1 and returns; the timer then calls runStep(connection, 2).
void LYFakeTcpServer::runStep(int connection, int index)
{
    QVector<Step> steps;
    {
        QMutexLocker lock(&m_mutex);
        // Looked up again after each Wait, so a script replaced meanwhile continues at the same
        // index in the new list.
        steps = m_scripts.value(connection, m_defaultScript);
    }
    for (; index < steps.size(); ++index) {
        QTcpSocket *socket = socketAt(connection);
        // Checked before each step: the client may leave during a Wait, and a failed writeNow()
        // aborts the socket.
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        const Step &step = steps.at(index);
        switch (step.kind) {
        case Step::Write:
            writeNow(connection, socket, step.bytes);
            break;
        case Step::Wait:
            QTimer::singleShot(step.ms, m_context, [this, connection, index] { runStep(connection, index + 1); });
            return;
        case Step::Close:
            socket->disconnectFromHost();
            return;
        }
    }
}

QTcpSocket *LYFakeTcpServer::socketAt(int connection) const
{
    // With three connections -1 becomes 2; with none it stays -1 and the range check below returns
    // null.
    if (connection < 0)
        connection = m_sockets.size() - 1;
    if (connection < 0 || connection >= m_sockets.size())
        return nullptr;
    return m_sockets.at(connection).data();
}

void LYFakeTcpServer::writeNow(int connection, QTcpSocket *socket, const QByteArray &bytes)
{
    // Written here rather than by Qt when nothing waits before it: a write to
    // a client that has gone fails, and Qt would then close the socket with
    // what the client sent last (a logout before its close, say) unread.
    const int fd = int(socket->socketDescriptor());
    qint64 sent = 0;
    // Bytes still in Qt's buffer must go first, so the direct send is made only when that buffer
    // is empty.
    if (socket->bytesToWrite() == 0) {
        // MSG_DONTWAIT keeps a full send buffer from blocking the server thread, and MSG_NOSIGNAL
        // turns a vanished client into an error instead of a SIGPIPE that would end the test.
        const ssize_t result = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // The system still holds it after a reset.
            QByteArray unread;
            char buffer[16384];
            ssize_t got;
            while ((got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
                unread.append(buffer, int(got));
            // What Qt had already read is older than what recv() just took, hence this order. It
            // must be recorded before abort(), which discards Qt's buffer.
            takeIncoming(connection, socket, socket->readAll() + unread, false);
            socket->abort();
            return;
        }
        // If the system takes 60 of 100 bytes, Qt gets the other 40; a full buffer gives -1, which
        // becomes 0, and Qt gets all 100.
        sent = qMax<qint64>(0, result);
    }
    if (sent < bytes.size()) {
        socket->write(bytes.constData() + sent, bytes.size() - sent);
        socket->flush();
    }
    WriteObserver observer;
    {
        QMutexLocker lock(&m_mutex);
        observer = m_writeObserver;
    }
    // Also reached when part of the bytes still sits in Qt's buffer; a direct send that failed has
    // returned above.
    if (observer)
        observer(connection, bytes, std::chrono::steady_clock::now());
}

void LYFakeTcpServer::post(QVector<Outgoing> items)
{
    // Queued even when called on the server thread, so a handler never re-enters the outbox, and
    // calls keep their order.
    QMetaObject::invokeMethod(
        m_context,
        [this, items]() mutable {
            // "The latest" is decided once, so the pieces of one call stay together.
            const int latest = m_sockets.size() - 1;
            for (Outgoing &item : items) {
                if (item.connection < 0)
                    item.connection = latest;
                m_outbox.append(item);
            }
            drainOutbox();
        },
        Qt::QueuedConnection);
}

// Carries out items strictly from the head. While a pause runs, m_pausing makes calls from post()
// return at once, so a later send() waits at the tail instead of overtaking the remaining pieces.
void LYFakeTcpServer::drainOutbox()
{
    while (!m_pausing && !m_outbox.isEmpty()) {
        Outgoing &next = m_outbox.first();
        if (next.pauseMs > 0) {
            m_pausing = true;
            QTimer::singleShot(next.pauseMs, Qt::PreciseTimer, m_context, [this] {
                m_pausing = false;
                drainOutbox();
            });
            // The item stays at the head with its pause used up; otherwise the timer's call would
            // wait for it again.
            next.pauseMs = 0;
            return;
        }
        carryOut(m_outbox.takeFirst());
    }
}

void LYFakeTcpServer::carryOut(const Outgoing &item)
{
    QTcpSocket *socket = socketAt(item.connection);
    // An item for a connection that has gone is dropped, and the outbox moves on to the next.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    switch (item.kind) {
    case Outgoing::Write:
        writeNow(item.connection, socket, item.bytes);
        break;
    case Outgoing::Close:
        socket->disconnectFromHost();
        break;
    case Outgoing::Reset: {
        // Lingering for zero seconds makes the close send a reset.
        const linger noLinger{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
        socket->abort();
        break;
    }
    case Outgoing::End: {
        // Copied because the callback may run after item has been destroyed.
        const int connection = item.connection;
        LYServerEnd::when(item.after, socket, m_context, [this, connection](int held) {
            QMutexLocker lock(&m_mutex);
            // The size at this moment divides the record: takeIncoming() treats every later chunk
            // as sent after the end.
            m_records[connection].endedAt = m_records.at(connection).received.size();
            m_records[connection].heldAtEnd = held;
            m_changed.wakeAll();
        });
        break;
    }
    }
}

void LYFakeTcpServer::send(const QByteArray &bytes, int connection)
{
    post({{Outgoing::Write, connection, bytes, 0}});
}

void LYFakeTcpServer::sendPieces(const QByteArray &bytes, int pieceSize, int pauseMs, int connection)
{
    // A size of 0 would never advance the loop below.
    pieceSize = qMax(1, pieceSize);
    QVector<Outgoing> pieces;
    // Ten bytes in pieces of 4 become 4, 4 and 2; only the second and third carry the pause. Empty
    // input posts nothing.
    for (int at = 0; at < bytes.size(); at += pieceSize)
        pieces.append({Outgoing::Write, connection, bytes.mid(at, pieceSize), at == 0 ? 0 : qMax(0, pauseMs)});
    post(pieces);
}

void LYFakeTcpServer::closeConnection(int connection)
{
    post({{Outgoing::Close, connection, QByteArray(), 0}});
}

void LYFakeTcpServer::resetConnection(int connection)
{
    post({{Outgoing::Reset, connection, QByteArray(), 0}});
}

void LYFakeTcpServer::endConnection(int connection, LYServerEnd::After after)
{
    post({{Outgoing::End, connection, QByteArray(), 0, after}});
}

qint64 LYFakeTcpServer::unsentBytes(int connection) const
{
    Q_ASSERT(QThread::currentThread() == &m_thread);
    const QTcpSocket *socket = socketAt(connection);
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    return socket->bytesToWrite();
}

qint64 LYFakeTcpServer::untakenBytes(int connection) const
{
    // A blocking call from the server thread to itself would never return.
    Q_ASSERT(QThread::currentThread() != &m_thread);
    qint64 untaken = -1;
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            QTcpSocket *socket = socketAt(connection);
            if (!socket || socket->state() != QAbstractSocket::ConnectedState)
                return;
            // Moves what the system will accept out of Qt's buffer first, so the sum below is
            // current.
            socket->flush();
            int unsent = 0;
            if (::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &unsent) != 0)
                unsent = 0;
            // 30 bytes in Qt's buffer and 200 in the system's send queue give 230. If the ioctl
            // fails, Qt's share alone is counted.
            untaken = socket->bytesToWrite() + unsent;
        },
        Qt::BlockingQueuedConnection);
    return untaken;
}

int LYFakeTcpServer::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_records.size();
}

QByteArray LYFakeTcpServer::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_all;
}

QByteArray LYFakeTcpServer::received(int connection) const
{
    QMutexLocker lock(&m_mutex);
    // value() yields a default Record for an unknown number, so the result is empty instead of an
    // out-of-range access.
    return m_records.value(connection).received;
}

bool LYFakeTcpServer::isOpen(int connection) const
{
    QMutexLocker lock(&m_mutex);
    return connection >= 0 && connection < m_records.size() && m_records.at(connection).open;
}

bool LYFakeTcpServer::hasEnded(int connection) const
{
    QMutexLocker lock(&m_mutex);
    return connection >= 0 && connection < m_records.size() && m_records.at(connection).endedAt >= 0;
}

QByteArray LYFakeTcpServer::receivedAfterEnd(int connection) const
{
    QMutexLocker lock(&m_mutex);
    if (connection < 0 || connection >= m_records.size() || m_records.at(connection).endedAt < 0)
        return QByteArray();
    const Record &record = m_records.at(connection);
    // If 10 bytes had arrived at the end and 13 are recorded now, this returns the last 3.
    return record.received.mid(record.endedAt);
}

int LYFakeTcpServer::heldAtEnd(int connection) const
{
    QMutexLocker lock(&m_mutex);
    return connection >= 0 && connection < m_records.size() ? m_records.at(connection).heldAtEnd : 0;
}

quint16 LYFakeTcpServer::peerPort(int connection) const
{
    QMutexLocker lock(&m_mutex);
    return m_records.value(connection).peerPort;
}

// The condition is tested before the deadline, so a timeout of 0 still gets one check.
bool LYFakeTcpServer::waitUntil(QMutex &mutex, QWaitCondition &changed, const std::function<bool()> &condition,
                                int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        {
            QMutexLocker lock(&mutex);
            if (condition())
                return true;
            if (deadline.hasExpired())
                return false;
            // Short slices so the caller's own events keep flowing.
            changed.wait(&mutex, QDeadlineTimer(qMin<qint64>(10, deadline.remainingTime())));
            if (condition())
                return true;
        }
        // Runs with the mutex released, so slots called from here may use the locked getters.
        QCoreApplication::processEvents();
    }
}

bool LYFakeTcpServer::waitUntil(const std::function<bool()> &condition, int timeoutMs) const
{
    return waitUntil(m_mutex, m_changed, condition, timeoutMs);
}

bool LYFakeTcpServer::waitForBytes(int count, int timeoutMs) const
{
    return waitUntil([&] { return m_all.size() >= count; }, timeoutMs);
}

bool LYFakeTcpServer::waitForReceived(const std::function<bool(const QByteArray &)> &predicate, int timeoutMs) const
{
    return waitUntil([&] { return predicate(m_all); }, timeoutMs);
}

bool LYFakeTcpServer::waitForConnections(int count, int timeoutMs) const
{
    return waitUntil([&] { return m_records.size() >= count; }, timeoutMs);
}

bool LYFakeTcpServer::waitForClosed(int connection, int timeoutMs) const
{
    // A connection not yet accepted is waited for, not taken as closed. The number must be 0 or
    // higher; -1 does not mean the latest here.
    return waitUntil([&] { return connection < m_records.size() && !m_records.at(connection).open; }, timeoutMs);
}

bool LYFakeTcpServer::waitForEnded(int connection, int timeoutMs) const
{
    return waitUntil([&] { return connection < m_records.size() && m_records.at(connection).endedAt >= 0; },
                     timeoutMs);
}

} // namespace LYTest
