#pragma once

#include "LYServerEnd.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <chrono>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace LYTest {

// A scripted TCP server on 127.0.0.1 with an ephemeral port. It runs on a
// thread of its own, so a client under test may block the test's thread.
// Each accepted connection plays a script (write bytes, wait, close); the
// test can also write, close or reset on demand, and a handler can answer
// every received chunk. Everything received is recorded, per connection and
// in arrival order overall, and can be waited for from the test's thread.
//
// What the test sends on demand leaves in call order, pauses included, and
// each write is flushed at once (no Nagle delay), so pieces leave as pieces.
//
// Connections are numbered from 0 in the order they were accepted.
class LYFakeTcpServer
{
public:
    struct Step
    {
        enum Kind { Write, Wait, Close };
        Kind kind = Write;
        QByteArray bytes;
        int ms = 0;
    };
    static Step write(const QByteArray &bytes) { return {Step::Write, bytes, 0}; }
    static Step wait(int ms) { return {Step::Wait, QByteArray(), ms}; }
    static Step close() { return {Step::Close, QByteArray(), 0}; }

    // Runs on the server thread for every chunk a connection receives (after
    // it is recorded); the bytes it returns are written back at once.
    using Handler = std::function<QByteArray(int connection, const QByteArray &chunk)>;
    // Runs on the server thread after every write (script, answer or on
    // demand) was handed to the system, with the time it left.
    using WriteObserver =
        std::function<void(int connection, const QByteArray &bytes, std::chrono::steady_clock::time_point sentAt)>;

    LYFakeTcpServer();
    // Closes every connection and joins the server thread.
    ~LYFakeTcpServer();
    LYFakeTcpServer(const LYFakeTcpServer &) = delete;
    LYFakeTcpServer &operator=(const LYFakeTcpServer &) = delete;

    // The script of every connection that has none of its own.
    void setScript(const QVector<Step> &steps);
    // The script of one connection (0 = the first accepted).
    void setScript(int connection, const QVector<Step> &steps);
    void setHandler(Handler handler);
    void setWriteObserver(WriteObserver observer);

    // Starts the thread and listens; false when no port could be bound.
    bool listen();
    quint16 port() const { return m_port; }
    static const char *host() { return "127.0.0.1"; }

    // On demand, from any thread (including the handler); connection -1
    // means the latest accepted when the call reaches the server thread.
    // Queued to the server thread and carried out in call order.
    void send(const QByteArray &bytes, int connection = -1);
    // The bytes in separate writes of pieceSize bytes, pauseMs apart; the
    // pauses are the server thread's, the caller does not wait.
    void sendPieces(const QByteArray &bytes, int pieceSize, int pauseMs, int connection = -1);
    // A clean close (pending bytes go first), or a reset that discards them.
    void closeConnection(int connection = -1);
    void resetConnection(int connection = -1);
    // A proper close as a server's program makes it (LYServerEnd): once what
    // was sent before has got as far as after says, the server's side ends
    // (FIN). What the client sends after that is recorded
    // (receivedAfterEnd()) and answered with a reset, as the system answers
    // for a closed socket; the connection stays open until the client closes
    // it or is reset.
    void endConnection(int connection = -1, LYServerEnd::After after = LYServerEnd::After::Written);

    // Server thread only (a handler, a write observer, or what they started
    // there): the bytes of that connection still in the server's own buffer,
    // which the client has not taken yet; -1 when it is not connected.
    qint64 unsentBytes(int connection) const;
    // Any thread but the server's: the bytes of that connection the
    // client's system has not taken yet (in the server's own buffer, or in
    // its system's); -1 when it is not connected.
    qint64 untakenBytes(int connection) const;

    int connectionCount() const;
    QByteArray received() const;
    QByteArray received(int connection) const;
    // True from accept until either side closed (an end made with
    // endConnection() excepted).
    bool isOpen(int connection) const;
    // The server's side of that connection has ended (endConnection()).
    bool hasEnded(int connection) const;
    // What the client sent on that connection after its end; empty before.
    QByteArray receivedAfterEnd(int connection) const;
    // The bytes the server's system still held for the client when that
    // side ended (its end waited behind them); 0 before.
    int heldAtEnd(int connection) const;
    // The client's port of that connection, as the server sees it.
    quint16 peerPort(int connection) const;

    // Wait up to timeoutMs, processing the calling thread's events meanwhile.
    // The predicate runs with the records locked: it must not call the server.
    bool waitForBytes(int count, int timeoutMs = 5000) const;
    bool waitForReceived(const std::function<bool(const QByteArray &all)> &predicate,
                         int timeoutMs = 5000) const;
    bool waitForConnections(int count, int timeoutMs = 5000) const;
    bool waitForClosed(int connection, int timeoutMs = 5000) const;
    bool waitForEnded(int connection, int timeoutMs = 5000) const;

    // The waits above, for records guarded by another mutex: condition runs
    // with mutex locked; whoever changes the records wakes changed.
    static bool waitUntil(QMutex &mutex, QWaitCondition &changed, const std::function<bool()> &condition,
                          int timeoutMs);

private:
    struct Record
    {
        QByteArray received;
        quint16 peerPort = 0;
        bool open = true;
        // The size of received when the server's side ended; -1 before.
        int endedAt = -1;
        int heldAtEnd = 0;
    };

    // One thing sent on demand.
    struct Outgoing
    {
        enum Kind { Write, Close, Reset, End };
        Kind kind = Write;
        int connection = -1;
        QByteArray bytes;
        int pauseMs = 0; // before it
        LYServerEnd::After after = LYServerEnd::After::Written; // an End's
    };

    // Server thread only.
    void acceptPending();
    void takeIncoming(int connection, QTcpSocket *socket, const QByteArray &chunk, bool mayAnswer);
    void runStep(int connection, int index);
    QTcpSocket *socketAt(int connection) const;
    void post(QVector<Outgoing> items);
    void drainOutbox();
    void carryOut(const Outgoing &item);
    void writeNow(int connection, QTcpSocket *socket, const QByteArray &bytes);

    bool waitUntil(const std::function<bool()> &condition, int timeoutMs) const;

    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread; parent of server and sockets
    QTcpServer *m_server = nullptr;
    QVector<QPointer<QTcpSocket>> m_sockets; // server thread only
    QVector<Outgoing> m_outbox;              // server thread only
    bool m_pausing = false;                  // server thread only
    quint16 m_port = 0;

    mutable QMutex m_mutex; // guards everything below
    mutable QWaitCondition m_changed;
    QVector<Record> m_records;
    QByteArray m_all;
    QVector<Step> m_defaultScript;
    QHash<int, QVector<Step>> m_scripts;
    Handler m_handler;
    WriteObserver m_writeObserver;
};

} // namespace LYTest
