#pragma once

#include "LYGiftEntry.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVarLengthArray>

#include <atomic>
#include <deque>
#include <functional>

class QTimer;

namespace Rara {

class LYGiftLoader;

// Keeps a receiver's first gifts named, and everything the receiver sends
// to the host in the order it came. The receiver base owns one for a
// receiver with a gift list; a platform hands it every message and the base
// hands it every status line.
//
// The gift list loads beside the chat, so in a room's first session (no
// cache file yet) the chat may bring a gift before the list is there:
//
//   - A write (one message through the platform's record writer) runs at
//     once, on the thread that read the message. When it looks a gift up
//     while the loader's first fetch is on its way (no table held, no
//     cache), what it wrote is dropped and the message is held whole, to be
//     written again later with the second it came in as its time.
//   - Everything the receiver sends (records, room figures, status lines)
//     queues behind a held message, so it all reaches the host in order.
//   - Held messages are written again once the first fetch has ended (named
//     from the list, or with the default entry when it failed), once the
//     wait (services.ini [Limits] "giftlist.firstWaitMs", within 0 and
//     kMaxFirstWaitMs) has passed since the first of them was held, or once
//     kMaxQueued records wait, whichever comes first; after a wait or a
//     flood gifts no longer wait for that fetch.
//   - What waits goes out on the owning thread in steps of a few
//     milliseconds, so neither the event loop nor a reading thread is held
//     up by a long queue. A closing or opening session sends all of it out
//     at once (flush()), so a stop or a delete loses none of it and lets
//     nothing later out before it.
//
// No thread waits on the network for this, and no lock is held while the
// host is called: the host may stop or delete the chat from any callback.
// Writes are serialised by the wait, so a record writer used only through
// it needs no lock of its own.
class LYGiftWait : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstWaitMs = 3000;
    static constexpr int kMaxFirstWaitMs = 60000;
    // Records and held messages that may wait behind a held message; past
    // that the wait gives up, as when its time runs out.
    static constexpr int kMaxQueued = 10000;
    // The longest the owning thread sends in one go before it lets its
    // event loop run again.
    static constexpr int kStepMs = 4;
    // The kind of a room-figures text among the records.
    static constexpr int kRoomFigures = -1;

    // Hands one record to the host on the owning thread. A record's session
    // (0: whatever session is open) has been checked with Current by then.
    using Deliver = std::function<void(const QString &text, int kind)>;
    // Any thread, without a host callback: that session (not 0) is still
    // open. What a session that has ended left waiting is dropped unwritten.
    using Current = std::function<bool(quint64 session)>;
    // Writes a held message again.
    using Held = std::function<void()>;

    LYGiftWait(LYGiftLoader &loader, Deliver deliver, Current current, QObject *parent = nullptr);
    ~LYGiftWait() override;

    // Any thread, one writing thread at a time. now() writes the message
    // through the record writer, whose sink is record() and whose gift
    // look-ups go through gift() or waitsForTable(); keep() is called only
    // when the message is held, and returns what writes it again later (with
    // a copy of what the message needs beyond this call).
    template <typename Now, typename Keep>
    void writeKeeping(quint64 session, Now &&now, Keep &&keep)
    {
        QMutexLocker writing(&m_writeMutex);
        begin(false);
        now();
        if (m_context.waited)
            hold(session, keep());
        else
            commit(session);
        m_context.active = false;
        writing.unlock();
        sendNow();
    }
    // The same for a message that may be copied and kept as it is.
    template <typename Message, typename WriteOne>
    void write(quint64 session, const Message &message, const WriteOne &writeOne)
    {
        writeKeeping(
            session, [&] { writeOne(message); }, [&] { return Held([writeOne, message] { writeOne(message); }); });
    }

    // From inside write(): the record writer's sink (kRoomFigures for room
    // figures).
    void record(const QString &text, int kind);
    // From inside write(): the gift's entry from the table; while the first
    // fetch is on its way this write is held instead (the entry returned is
    // the default one and goes nowhere).
    LYGiftEntry gift(const QString &giftId);
    // From inside write(), for a writer that prices gifts from the table by
    // itself: true (and this write is held) while the first fetch is on its
    // way.
    bool waitsForTable();

    // Any thread: a record from outside a write (a status line). It goes out
    // behind everything queued; at once when nothing is and this is the
    // owning thread.
    void send(quint64 session, const QString &text, int kind);

    // Owning thread: writes the held messages from what the table holds by
    // then and sends everything queued out now, in order.
    void flush();
    // Any thread: messages are held.
    bool isHolding() const;
    // Any thread: records wait to go out (held or queued).
    int queued() const;
    // Any thread: a gift that came now would wait, until the first fetch ends
    // or a wait passes.
    bool awaitsFirstTable() const;

    int waitMs() const { return m_waitMs; }
    // The setting's value, within 0 and kMaxFirstWaitMs.
    static int firstWaitSetting();
    // For tests.
    void setWaitMs(int ms) { m_waitMs = qBound(0, ms, kMaxFirstWaitMs); }

private:
    struct Written
    {
        QString text;
        int kind;
    };
    struct Item
    {
        quint64 session;
        QString text;
        int kind;
        // Set for a message held whole.
        Held write;
        // The second the held message came in.
        qint64 second;
    };
    // The write under way, guarded by m_writeMutex.
    struct Context
    {
        bool active = false;
        bool releasing = false;
        bool waited = false;
        QVarLengthArray<Written, 4> written;
    };

    void begin(bool releasing);
    // Under m_writeMutex, at the end of a write.
    void commit(quint64 session);
    void hold(quint64 session, Held write);
    // Sends what waits, on the owning thread: at once when called there,
    // from the event loop otherwise.
    void sendNow();
    void schedule();
    // Owning thread: sends from the front until nothing waits, a held message
    // must still wait, or (unless all) a step's time is up.
    void drain(bool all);
    void waitEnded();
    void fetchEnded();
    void boundQueue();
    void giveUp(const char *why);

    LYGiftLoader &m_loader;
    const Deliver m_deliver;
    const Current m_current;
    int m_waitMs;
    QTimer *m_timer;
    QTimer *m_next;

    QMutex m_writeMutex;
    Context m_context;

    mutable QMutex m_mutex; // guards the members below
    std::deque<Item> m_queue;
    int m_held = 0;
    bool m_scheduled = false;
    QElapsedTimer m_heldSince;
    // The first fetch ended or a wait gave up: held messages may be written.
    bool m_open = false;
    // A wait has passed: gifts no longer wait for this fetch.
    std::atomic<bool> m_gaveUp{false};
};

} // namespace Rara
