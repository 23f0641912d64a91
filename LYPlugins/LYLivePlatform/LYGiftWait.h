#pragma once

#include "LYGiftEntry.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVarLengthArray>
#include <QVector>

#include <functional>

class QTimer;

namespace Rara {

class LYGiftLoader;

// Keeps a receiver's first gifts named. The gift list loads beside the chat,
// so in a room's first session (no cache file yet) the chat may bring a gift
// before the list is there. Such a gift waits for the list, and so does every
// record after it, so that records go out in the order they came:
//
//   - A write (one message through the platform's record writer) runs at
//     once. When it looks a gift up while the loader's first fetch is on its
//     way (no table held, no cache), what it wrote is dropped and the message
//     is held, to be written again later.
//   - While anything is held, every later message is held behind it.
//   - Held messages are written again, in order, on the owning thread once
//     the first fetch has ended (named from the list, or with the default
//     entry when it failed), or once the wait (services.ini [Limits]
//     "giftlist.firstWaitMs") has passed since the first of them was held,
//     whichever comes first; after such a wait gifts no longer wait for that
//     fetch. The receiver also sends them out before its session closes or a
//     new one opens (release()), so a stop or a delete loses none.
//
// No thread waits on the network for this: a reading thread that finds
// messages held only adds to them. Writes are serialised by the wait, so a
// record writer used only through it needs no lock of its own.
class LYGiftWait : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstWaitMs = 3000;

    // Sends one record on: the receiver's report(session, text, kind), or
    // report(text, kind) for a receiver whose writes run on its own thread.
    using Report = std::function<void(quint64 session, const QString &text, int kind)>;
    // Writes a held message again.
    using Held = std::function<void()>;

    LYGiftWait(LYGiftLoader &loader, Report report, QObject *parent = nullptr);
    ~LYGiftWait() override;

    // Any thread, one writing thread at a time. now() writes the message
    // through the record writer, whose sink is record() and whose gift
    // look-ups go through gift() or waitsForTable(); keep() is called only
    // when the message is held, and returns what writes it again later (with
    // a copy of what the message needs beyond this call).
    template <typename Now, typename Keep>
    void writeKeeping(quint64 session, Now &&now, Keep &&keep)
    {
        QMutexLocker lock(&m_mutex);
        if (m_held.isEmpty()) {
            m_writing = true;
            m_waited = false;
            now();
            m_writing = false;
            if (!m_waited) {
                sendWritten(session, lock);
                return;
            }
            m_written.clear();
            startWait();
        }
        m_held.append(Entry{session, keep()});
    }
    // The same for a message that may be copied and kept as it is.
    template <typename Message, typename WriteOne>
    void write(quint64 session, const Message &message, const WriteOne &writeOne)
    {
        writeKeeping(
            session, [&] { writeOne(message); }, [&] { return Held([writeOne, message] { writeOne(message); }); });
    }

    // From inside write(): the record writer's sink.
    void record(const QString &text, int kind);
    // From inside write(): the gift's entry from the table; while the first
    // fetch is on its way this write is held instead (the entry returned is
    // the default one and goes nowhere).
    LYGiftEntry gift(const QString &giftId);
    // From inside write(), for a writer that prices gifts from the table by
    // itself: true (and this write is held) while the first fetch is on its
    // way.
    bool waitsForTable();

    // Owning thread: writes and sends out every held message now, in order,
    // from what the table holds by then.
    void release();
    // Any thread: messages are held.
    bool isHolding() const;
    // Any thread: a gift that came now would wait, until the first fetch ends
    // or a wait passes.
    bool awaitsFirstTable() const;

    int waitMs() const { return m_waitMs; }
    // For tests.
    void setWaitMs(int ms) { m_waitMs = ms; }

private:
    struct Entry
    {
        quint64 session;
        Held write;
    };
    struct Written
    {
        QString text;
        int kind;
    };

    // Sends what the write gave, outside the lock: on the owning thread a
    // record reaches the host at once, and the host may stop the chat from
    // its callback.
    void sendWritten(quint64 session, QMutexLocker &lock);
    // Under the lock: the first message was held just now.
    void startWait();
    void waitEnded();
    void fetchEnded();

    LYGiftLoader &m_loader;
    const Report m_report;
    int m_waitMs;
    QTimer *m_timer;

    mutable QMutex m_mutex; // guards the members below
    QVector<Entry> m_held;
    // Set while a write runs: what it wrote, and whether it found the first
    // fetch on its way.
    bool m_writing = false;
    bool m_waited = false;
    // Set while release() writes held messages again: they wait no more.
    bool m_releasing = false;
    QVarLengthArray<Written, 4> m_written;
    // A wait has passed: gifts no longer wait for this fetch.
    bool m_gaveUp = false;
    QElapsedTimer m_heldSince;
};

} // namespace Rara
