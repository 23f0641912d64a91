#pragma once

#include <atomic>

namespace Rara {

class LYHostQueue;

// When a receiver may write to its server: one rule for its keep-alive and
// for every other write it makes once logged in (an answer to the server, a
// join, a first heartbeat).
//
// The hold starts when the reading waits for the host, or has waited since
// the last keep-alive fell due, while unread data fills the receive buffer:
// the server may have more, and its close behind it, that it cannot send for
// want of room on our side, and a write that reached it closed would draw
// its reset, which throws that away. It lasts, while the reading takes that
// down, until a keep-alive falls due after a whole period in which no read
// left the buffer full, nor does the buffer now: the server has then had the
// time to send what it held, and its close behind it. While the host keeps
// up the reading never waits, and nothing is held, however full a burst
// leaves the buffer.
//
// Whether the buffer is full is the transport's to tell (LYTcpSocket and
// LYWebSocket::receiveBacklogged()); the waits are the host queue's.
class LYKeepAliveRule
{
public:
    explicit LYKeepAliveRule(LYHostQueue &queue) : m_queue(queue) {}

    // Any thread: a write made now is held.
    bool holds(bool backlogged);
    // At each keep-alive that falls due: whether it is held; the reading's
    // waits count afresh from here. waited: the reading waited for the host
    // since the last one (a silence meanwhile is the wait's, not the
    // server's).
    bool fallsDue(bool backlogged, bool *waited = nullptr);
    // The reading, after each read while the rule holds (holding()):
    // whether unread data still fills the buffer.
    bool holding() const { return m_holding.load(); }
    void noteRead(bool backlogged);
    // A new connection.
    void reset();

private:
    LYHostQueue &m_queue;
    std::atomic<bool> m_holding{false};
    // A read left the buffer full since the last keep-alive fell due.
    std::atomic<bool> m_fullSinceDue{false};
    // The last keep-alive due was held (for the log).
    std::atomic<bool> m_held{false};
};

} // namespace Rara
