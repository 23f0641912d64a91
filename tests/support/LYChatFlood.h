#pragma once

// A flood of chats at a steady rate into one connection of a fake chat
// server, written by the fake's own thread in batches, for the tests and
// benchmarks of a busy room. Include from tests only.
//
// It is a server that minds its connection's flow control: a batch waits
// while the one before it is still in the fake's own buffer, so a client
// that reads slower than the flood comes slows the flood down, and what it
// leaves unread stays in the system's buffers, not in this process's memory.

#include "LYFakeChatServer.h"

#include <QByteArray>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <mutex>

namespace LYTest {

class LYChatFlood
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kBatch = 100; // chats in one write
    // The bytes of chat number serial.
    using Chat = std::function<QByteArray(int serial)>;

    // Writes chats chats at rate a second into the server's latest
    // connection, from the fake's own thread: a batch every kBatch / rate
    // seconds from the first write on (late batches go at once, so the rate
    // holds on a busy machine as long as the client takes them), each made
    // just before it goes. The flood must outlive the fake's thread.
    void start(LYFakeChatServer &server, int chats, int rate, Chat chat)
    {
        m_server = &server;
        m_chat = std::move(chat);
        m_connection = server.connectionCount() - 1;
        m_batches = chats / kBatch;
        m_pauseMs = kBatch * 1000 / rate;
        server.tcp().setWriteObserver([this](int, const QByteArray &bytes, Clock::time_point at) { wrote(bytes, at); });
        m_pending = batch(0);
        server.push(m_pending, m_connection);
    }
    // Any thread: the flood holds once it has written chats (whole batches),
    // until the limit is raised; it does not end for it.
    void limit(int chats) { m_limit = std::max(1, chats / kBatch); }
    // Any thread: no batch is written after the one under way.
    void stop()
    {
        m_stopped = true;
        m_over = true;
    }
    // Any thread: as stop(), and then, once the batch under way has been
    // written, the server closes the connection properly
    // (LYFakeTcpServer::endConnection, after): its end follows the flood's
    // last chat.
    void stopAndEnd(LYServerEnd::After after)
    {
        bool finished;
        {
            std::lock_guard<std::mutex> lock(m_endMutex);
            m_endWhenFinished = true;
            m_endAfter = after;
            finished = m_finished;
        }
        stop();
        if (finished)
            m_server->tcp().endConnection(m_connection, after);
    }
    // Any thread: the fake's thread writes no more, so written() holds.
    bool isFinished() const
    {
        std::lock_guard<std::mutex> lock(m_endMutex);
        return m_finished;
    }
    // Any thread: the times a batch was due but the connection's flow
    // control held it back (neither the client's system nor the server's
    // had room for it).
    int heldBack() const { return m_heldBack.load(); }
    // Any thread: the bytes the server's system still held for the client
    // when its side ended (stopAndEnd()); 0 before.
    int heldAtEnd() const { return m_server ? m_server->tcp().heldAtEnd(m_connection) : 0; }
    // Any thread: the chats written so far.
    int written() const { return m_written.load() * kBatch; }
    // Any thread: the bytes of the chats written so far.
    qint64 writtenBytes() const { return m_writtenBytes.load(); }
    // Any thread but the fake's: the bytes written that the client's system
    // has not taken yet.
    qint64 untaken() const { return m_server ? m_server->tcp().untakenBytes(m_connection) : -1; }
    // Any thread: the server's side of the flooded connection has ended
    // (stopAndEnd()), and what the client sent on it after that.
    bool serverHasEnded() const { return m_server && m_server->tcp().hasEnded(m_connection); }
    QByteArray receivedAfterEnd() const
    {
        return m_server ? m_server->tcp().receivedAfterEnd(m_connection) : QByteArray();
    }
    // Any thread: the flood has written all it was to, or was stopped. (A
    // flood whose connection closed stops writing without it.)
    bool isOver() const { return m_over.load(); }
    Clock::time_point first() const { return Clock::time_point(Clock::duration(m_first.load())); }
    Clock::time_point last() const { return Clock::time_point(Clock::duration(m_last.load())); }

private:
    QByteArray batch(int index) const
    {
        QByteArray bytes;
        for (int serial = index * kBatch; serial < (index + 1) * kBatch; ++serial)
            bytes += m_chat(serial);
        return bytes;
    }
    // The fake's thread, after each of its writes.
    void wrote(const QByteArray &bytes, Clock::time_point at)
    {
        // The very bytes pushed last (shared, so the same data), not an
        // answer or a test's own push.
        if (m_pending.isEmpty() || bytes.constData() != m_pending.constData())
            return;
        m_pending.clear();
        m_writtenBytes += bytes.size();
        const int next = ++m_written;
        if (next == 1)
            m_first = at.time_since_epoch().count();
        m_last = at.time_since_epoch().count();
        if (next == m_batches || m_stopped) {
            finish();
            return;
        }
        const Clock::time_point due = first() + std::chrono::milliseconds(next * m_pauseMs);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        QTimer::singleShot(int(std::max<qint64>(0, wait)), Qt::PreciseTimer, [this, next] { send(next); });
    }
    // The fake's thread.
    void send(int next)
    {
        if (m_stopped) {
            finish();
            return;
        }
        // The client has not taken the last batch yet: the connection's flow
        // control holds the server. Or the limit holds it.
        const bool held = m_server->tcp().unsentBytes(m_connection) > 0;
        if (held)
            ++m_heldBack;
        if (held || next >= m_limit.load()) {
            QTimer::singleShot(1, Qt::PreciseTimer, [this, next] { send(next); });
            return;
        }
        m_pending = batch(next);
        m_server->push(m_pending, m_connection);
    }

    // The fake's thread: no batch follows.
    void finish()
    {
        m_over = true;
        bool end;
        LYServerEnd::After after;
        {
            std::lock_guard<std::mutex> lock(m_endMutex);
            m_finished = true;
            end = m_endWhenFinished;
            after = m_endAfter;
        }
        if (end)
            m_server->tcp().endConnection(m_connection, after);
    }

    LYFakeChatServer *m_server = nullptr;
    Chat m_chat;
    int m_connection = -1;
    int m_batches = 0;
    std::atomic<int> m_limit{std::numeric_limits<int>::max()}; // batches
    std::atomic<int> m_heldBack{0};
    int m_pauseMs = 2;
    // The batch pushed and not yet written; the fake's thread once started.
    QByteArray m_pending;
    std::atomic<int> m_written{0}; // batches
    std::atomic<qint64> m_writtenBytes{0};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_over{false};
    std::atomic<Clock::rep> m_first{0};
    std::atomic<Clock::rep> m_last{0};
    // Who comes second, stopAndEnd() or the fake's last batch, ends the
    // connection.
    mutable std::mutex m_endMutex;
    bool m_finished = false;
    bool m_endWhenFinished = false;
    LYServerEnd::After m_endAfter = LYServerEnd::After::Written;
};

} // namespace LYTest
