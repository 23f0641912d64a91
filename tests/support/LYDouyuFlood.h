#pragma once

// A flood of Douyu chats at a steady rate, written by the fake chat server's
// own thread in batches, for the tests and benchmarks of a busy room.
// Include from tests only.

#include "LYFakeDouyuServer.h"

#include <QByteArray>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace LYTest {

class LYDouyuFlood
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kBatch = 100; // chats in one write

    // Chat number 0; the others differ only in the six digits of the user's
    // id and of the text, so all have one size and a write of kBatch ends
    // on a chat's end.
    static const QByteArray &chatTemplate()
    {
        static const QByteArray chat = LYFakeDouyuServer::chatMessage(
            QStringLiteral("9000000"), QStringLiteral("观众甲"),
            QStringLiteral("第000000条：主播晚上好，今天玩什么游戏？"), QStringLiteral("23"),
            QStringLiteral("avatar_v3/201905/0c1d2e3f4a5b6c7d"));
        return chat;
    }
    // The text of chat number serial.
    static QString chatText(int serial)
    {
        return QStringLiteral("第%1条：主播晚上好，今天玩什么游戏？").arg(serial, 6, 10, QLatin1Char('0'));
    }

    // Writes chats chats at rate a second from the fake's own thread, a batch
    // every kBatch / rate seconds from the first write on (late batches go
    // at once, so the rate holds on a busy machine), each made just before
    // it goes: the flood's bytes do not sit in memory to be counted with the
    // receiver's. The flood must outlive the fake's thread.
    void start(LYFakeDouyuServer &server, int chats, int rate)
    {
        m_server = &server;
        m_batches = chats / kBatch;
        m_pauseMs = kBatch * 1000 / rate;
        server.tcp().setWriteObserver([this](int, const QByteArray &bytes, Clock::time_point at) { wrote(bytes, at); });
        server.push(batch(0));
    }
    // Any thread: no batch is written after the one under way.
    void stop()
    {
        m_stopped = true;
        m_over = true;
    }
    // Any thread: the chats written so far.
    int written() const { return m_written.load() * kBatch; }
    // Any thread: the flood has written all it was to, or was stopped. (A
    // flood whose connection closed stops writing without it.)
    bool isOver() const { return m_over.load(); }
    Clock::time_point first() const { return Clock::time_point(Clock::duration(m_first.load())); }
    Clock::time_point last() const { return Clock::time_point(Clock::duration(m_last.load())); }

private:
    static QByteArray batch(int index)
    {
        const QByteArray &chat = chatTemplate();
        const int uidDigits = chat.indexOf("uid@=9") + 6;
        const int textDigits = chat.indexOf("第000000") + int(qstrlen("第"));
        QByteArray bytes;
        bytes.reserve(kBatch * chat.size());
        for (int serial = index * kBatch; serial < (index + 1) * kBatch; ++serial) {
            const int at = bytes.size();
            bytes += chat;
            putSerial(bytes.data() + at + uidDigits, serial);
            putSerial(bytes.data() + at + textDigits, serial);
        }
        return bytes;
    }
    static void putSerial(char *at, int serial)
    {
        for (int i = 5; i >= 0; --i, serial /= 10)
            at[i] = char('0' + serial % 10);
    }
    // The fake's thread, after each of its writes.
    void wrote(const QByteArray &bytes, Clock::time_point at)
    {
        const QByteArray &chat = chatTemplate();
        if (bytes.size() != kBatch * chat.size() || !bytes.startsWith(chat.left(chat.indexOf("uid@=9") + 6)))
            return;
        const int next = ++m_written;
        if (next == 1)
            m_first = at.time_since_epoch().count();
        m_last = at.time_since_epoch().count();
        if (next == m_batches || m_stopped) {
            m_over = true;
            return;
        }
        const Clock::time_point due = first() + std::chrono::milliseconds(next * m_pauseMs);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        QTimer::singleShot(int(std::max<qint64>(0, wait)), Qt::PreciseTimer, [this, next] {
            if (m_stopped) {
                m_over = true;
                return;
            }
            m_server->push(batch(next));
        });
    }

    LYFakeDouyuServer *m_server = nullptr;
    int m_batches = 0;
    int m_pauseMs = 2;
    std::atomic<int> m_written{0}; // batches
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_over{false};
    std::atomic<Clock::rep> m_first{0};
    std::atomic<Clock::rep> m_last{0};
};

} // namespace LYTest
