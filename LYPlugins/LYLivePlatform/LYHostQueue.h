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

// The one way out of a chat receiver to its host: every record, room-figures
// text and status line a receiver sends joins this queue, on whatever thread
// made it, and reaches the host from here, on the owning thread, in the
// order it came. The receiver base owns one for every receiver.
//
// Nothing is handed to the host from inside the code that queued it. The
// queue sends from the owning thread's event loop, in steps of a few
// milliseconds, so neither the loop nor a reading thread is held up by a
// long queue; and at the end of a call the host made into the chat (a
// start, a stop), up to what had been queued by then (sendQueued()), so that
// the host has a stop's lines when its stop returns. After every record it
// hands over it checks that the chat still exists: the host may stop or
// delete the chat from any callback, and then nothing more is sent.
//
// Sessions: a record made for a session goes out only while that session is
// open, or once the session's close has let it out (letOut()): a close lets
// out what had been queued for the session by then, and drops whatever the
// session's reading thread still writes after it.
//
// A receiver with a gift list also keeps its first gifts named here
// (waitForGifts()). The list loads beside the chat, so in a room's first
// session (no cache file yet) the chat may bring a gift before the list is
// there:
//
//   - A write (one message through the platform's record writer) runs at
//     once, on the thread that read the message. When it looks a gift up
//     while the loader's first fetch is on its way (no table held, no
//     cache), what it wrote is dropped and the message is held whole, to be
//     written again later with the second it came in as its time.
//   - Everything queued after a held message waits behind it.
//   - Held messages are written again once the first fetch has ended (named
//     from the list, or with the default entry when it failed), once the
//     wait (services.ini [Limits] "giftlist.firstWaitMs", within 0 and
//     kMaxFirstWaitMs) has passed since the first of them was held, once
//     kMaxQueued records wait, or once their session's close lets them out
//     (from whatever the table holds then), whichever comes first; after a
//     wait or a flood gifts no longer wait for that fetch.
//
// What waits for the host is bounded by slowing the receiver's reading, never
// by dropping what was read: a reading thread asks checkReadingWaitsForHost() before it
// takes more from its connection, and once kMaxQueued records wait it takes
// nothing until the host has taken them down to kResumeAt (the queue then
// calls its Room callback) or the session ends. A read under way still
// finishes and is queued, so the bound may be passed by one read's worth.
// A held message's wait gives up at the same bound: a flood then ends it
// rather than stopping the reading behind it.
//
// No thread waits on the network for this, and no lock is held while the
// host is called. Writes are serialised by the queue, so a record writer
// used only through it needs no lock of its own.
class LYHostQueue : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstWaitMs = 3000;
    static constexpr int kMaxFirstWaitMs = 60000;
    // Records (and held messages) that may wait for the host before the
    // reading stops; a host that takes 50 us a record has them in 0.1 s. A
    // held message's wait gives up here, as when its time runs out.
    static constexpr int kMaxQueued = 2000;
    // Where the reading's wait for the host ends: half the bound, so that it
    // is woken once per thousand records rather than at every one.
    static constexpr int kResumeAt = kMaxQueued / 2;
    // The longest the owning thread sends in one go from its event loop
    // before it lets the loop run again.
    static constexpr int kStepMs = 4;
    // The kind of a room-figures text among the records.
    static constexpr int kRoomFigures = -1;

    // Hands one record to the host on the owning thread. A record's session
    // (0: whatever session is open, or one its close let out) has been
    // checked with Current by then.
    using Deliver = std::function<void(const QString &text, int kind)>;
    // Any thread, without a host callback: that session (not 0) is still
    // open. What a session that has ended left waiting, and its close did
    // not let out, is dropped unwritten.
    using Current = std::function<bool(quint64 session)>;
    // Writes a held message again.
    using Held = std::function<void()>;
    // Where a call into the chat's queue ends: what was queued before it.
    using Mark = quint64;
    // Owning thread, without a lock: the reading's wait for the host ends.
    using Room = std::function<void()>;

    LYHostQueue(Deliver deliver, Current current, Room room, QObject *parent = nullptr);
    ~LYHostQueue() override;

    // Owning thread, once, before the chat starts: gifts wait for this
    // loader's first table.
    void waitForGifts(LYGiftLoader &loader);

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
        sendSoon();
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

    // Any thread: a record from outside a write (a status line), behind
    // everything queued.
    void send(quint64 session, const QString &text, int kind);

    // Any thread, right after the session has ended for its reading thread:
    // what was queued for it goes out even so, held messages written from
    // whatever the table holds by then; what is queued for it later is
    // dropped.
    void letOut(quint64 session);
    // Any thread: where what is queued now ends.
    Mark mark() const;
    // Owning thread: sends everything queued before the mark, in order,
    // unless a held message of an open session must still wait. False when
    // the host deleted the chat meanwhile: the caller touches nothing more.
    bool sendUpTo(Mark mark);

    // Owning thread: a record is being handed to the host, which may be
    // deleting the chat from that callback.
    bool isDelivering() const { return m_delivering > 0; }
    // Any thread: messages are held.
    bool isHolding() const;
    // Any thread: records wait to go out (held or queued).
    int queued() const;
    // Any thread: the reading waits for the host, from the moment it found
    // kMaxQueued waiting until it may go on at kResumeAt.
    bool readingWaitsForHost() const { return m_readingWaitsForHost.load(); }
    // Any thread, a reading thread before it takes more from its connection:
    // true when the reading waits for the host, which it starts to once
    // kMaxQueued records wait; Room is then called once the host has taken
    // them down to kResumeAt, and until then this stays true, however few
    // wait.
    bool checkReadingWaitsForHost();
    // Any thread: the reading waits for the host, or began or ended a wait
    // since the last takeReadingWaitedForHost().
    bool readingWaitedForHost() const { return m_readingWaitedForHost.load() || m_readingWaitsForHost.load(); }
    // The same, and the next call counts from here (once a keep-alive
    // period).
    bool takeReadingWaitedForHost();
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
        // Its place in the queue's order (a held message's records keep its
        // place).
        Mark seq;
        // A held message its session's close let out: written from what the
        // table holds then.
        bool letOut;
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
    // Under m_mutex.
    void append(quint64 session, QString text, int kind, Held write, qint64 second);
    // Has the owning thread's event loop send what waits.
    void sendSoon();
    // Owning thread: sends from the front until nothing waits before bound,
    // a held message must still wait, or (when stepped) a step's time is up.
    // False when the host deleted the chat meanwhile.
    bool drain(Mark bound, bool stepped);
    void step();
    void waitEnded();
    void fetchEnded();
    void boundQueue();
    void giveUp(const char *why);
    // Under m_mutex, after records left: true (once) when the reading's wait
    // for the host ends.
    bool readingWaitForHostEnds();

    const Deliver m_deliver;
    const Current m_current;
    const Room m_room;
    LYGiftLoader *m_loader = nullptr;
    int m_waitMs;
    QTimer *m_timer;
    QTimer *m_next;

    QMutex m_writeMutex;
    Context m_context;
    // Owning thread only.
    int m_delivering = 0;

    mutable QMutex m_mutex; // guards the members below
    std::deque<Item> m_queue;
    Mark m_nextSeq = 0;
    int m_held = 0;
    bool m_scheduled = false;
    QElapsedTimer m_heldSince;
    // The first fetch ended or a wait gave up: held messages may be written.
    bool m_open = false;
    // A wait has passed: gifts no longer wait for this fetch.
    std::atomic<bool> m_gaveUp{false};
    // The reading waits for kResumeAt; set under m_mutex.
    std::atomic<bool> m_readingWaitsForHost{false};
    // The reading began or ended a wait since takeReadingWaitedForHost().
    std::atomic<bool> m_readingWaitedForHost{false};
};

} // namespace Rara
