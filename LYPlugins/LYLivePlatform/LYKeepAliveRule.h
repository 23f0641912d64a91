#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>

namespace Rara {

class LYHostQueue;

// When a receiver may write to its server: one rule for its keep-alive and
// for every other write it makes once chats may flow (an answer to the
// server, a first heartbeat).
//
// A write is held while the reading waits for the host with unread data
// filling the receive buffer: the server may have more, and its close behind
// it, that it cannot send for want of room on our side, and a write that
// reached it closed would draw its reset, which throws that away. The hold
// begins when a write, or a keep-alive that falls due, finds the buffer full
// and the reading waiting for the host, or having waited since the last
// keep-alive fell due. It ends at the first keep-alive that falls due once
// the reading has stopped waiting: a whole period without a wait, in which
// the reading either kept up with the server (no read, nor the keep-alive's
// own look, found the buffer full in the period, nor for kKeptUpAtLeastMs),
// or has read, since the period of its last wait, more than our side and
// the server's could hold when it waited (had the server closed then, its
// close would have been read). A read that finds the buffer drained now and
// then proves nothing: it may only have outrun what is on its way, and a
// busy system hands the server's bytes over late. Until then the server's
// last bytes, and its close, may still be on their way behind what the
// reading takes down; after that, what still comes was sent while the
// reading kept up. While the host keeps up the reading never waits, and
// nothing is held, however full a fast server's bursts leave the buffer; a
// reading that never keeps up with a server faster than it is so again once
// it has read past what the wait left behind.
//
// Whether the buffer is full, and what both sides may hold, is the
// transport's to tell (LYTcpSocket and LYWebSocket::receiveBacklogged() and
// backlogAtMostBytes()); the waits are the host queue's.
class LYKeepAliveRule
{
public:
    // A steady clock, in milliseconds.
    using Clock = std::function<qint64()>;
    // How long, at least, the reading keeps up with the server, no look
    // finding the buffer full, before the hold ends for it: long beside the
    // pauses of a busy system's hand-over of what is on its way.
    static constexpr qint64 kKeptUpAtLeastMs = 1000;

    // clock: the steady clock when empty.
    explicit LYKeepAliveRule(LYHostQueue &queue, Clock clock = {});

    // Any thread, for a write about to be made: whether it must wait for the
    // hold to end (it begins here when the reading waits, or has waited, with
    // the buffer full).
    bool holdsWrite(bool backlogged);
    // Owning thread, as each keep-alive falls due: begins, keeps or ends the
    // hold for the period that ended, and counts the reading's waits afresh
    // from here; holding() then says whether the keep-alive waits. waited:
    // the reading waited for the host in the period (a silence meanwhile is
    // the wait's, not the server's).
    void keepAliveFallsDue(bool backlogged, bool *waited = nullptr);
    // Any thread: writes wait now.
    bool holding() const { return m_holding.load(); }
    // The reading, after each read while holding(): whether unread data
    // still fills the buffer (one of the rule's looks), the bytes read, and
    // what both sides' systems may hold of the server's data now
    // (LYTcpSocket and LYWebSocket::backlogAtMostBytes()).
    void noteRead(bool backlogged, qint64 bytes, int backlogAtMost);
    // A new connection: nothing held, and the last connection's waits for
    // the host are not this one's.
    void reset();

private:
    // A look that finds the buffer full, while holding.
    void sawFull();

    LYHostQueue &m_queue;
    const Clock m_clock;
    std::atomic<bool> m_holding{false};
    // A look since the last keep-alive fell due (a read, or a write's)
    // found the buffer full.
    std::atomic<bool> m_fullSinceDue{false};
    // When a look last found the buffer full, or a keep-alive fell due with
    // the reading having waited.
    std::atomic<qint64> m_fullAtMs{0};
    // Read since the period of the reading's last wait, and the most both
    // sides' systems could hold meanwhile.
    std::atomic<qint64> m_readSinceWait{0};
    std::atomic<int> m_backlogAtMost{0};
    // The last keep-alive due was held (for the log).
    std::atomic<bool> m_held{false};
};

} // namespace Rara
