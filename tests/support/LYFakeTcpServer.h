#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace LYTest {

// A scripted TCP server on 127.0.0.1 with an ephemeral port. It runs on a
// thread of its own, so a client under test may block the test's thread.
// Each accepted connection plays a script (write bytes, wait, close); the
// test can also write or close on demand, and a handler can answer every
// received chunk. Everything received is recorded, per connection and in
// arrival order overall, and can be waited for from the test's thread.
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

    // Starts the thread and listens; false when no port could be bound.
    bool listen();
    quint16 port() const { return m_port; }
    static const char *host() { return "127.0.0.1"; }

    // On demand, from any thread (including the handler); connection -1
    // means the latest accepted. Queued to the server thread in call order.
    void send(const QByteArray &bytes, int connection = -1);
    void closeConnection(int connection = -1);

    int connectionCount() const;
    QByteArray received() const;
    QByteArray received(int connection) const;
    // True from accept until either side closed.
    bool isOpen(int connection) const;
    // The client's port of that connection, as the server sees it.
    quint16 peerPort(int connection) const;

    // Wait up to timeoutMs, processing the calling thread's events meanwhile.
    // The predicate runs with the records locked: it must not call the server.
    bool waitForBytes(int count, int timeoutMs = 5000) const;
    bool waitForReceived(const std::function<bool(const QByteArray &all)> &predicate,
                         int timeoutMs = 5000) const;
    bool waitForConnections(int count, int timeoutMs = 5000) const;
    bool waitForClosed(int connection, int timeoutMs = 5000) const;

private:
    struct Record
    {
        QByteArray received;
        quint16 peerPort = 0;
        bool open = true;
    };

    // Server thread only.
    void acceptPending();
    void runStep(int connection, int index);
    QTcpSocket *socketAt(int connection) const;

    bool waitUntil(const std::function<bool()> &condition, int timeoutMs) const;

    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread; parent of server and sockets
    QTcpServer *m_server = nullptr;
    QVector<QPointer<QTcpSocket>> m_sockets; // server thread only
    quint16 m_port = 0;

    mutable QMutex m_mutex; // guards everything below
    mutable QWaitCondition m_changed;
    QVector<Record> m_records;
    QByteArray m_all;
    QVector<Step> m_defaultScript;
    QHash<int, QVector<Step>> m_scripts;
    Handler m_handler;
};

} // namespace LYTest
