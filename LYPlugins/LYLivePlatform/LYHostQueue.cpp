#include "LYHostQueue.h"

#include "LYDanMuRecord.h"
#include "LYGiftLoader.h"
#include "LYServiceConfig.h"
#include "LYSessionLog.h"

#include <QDateTime>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace Rara {

LYHostQueue::LYHostQueue(Deliver deliver, Current current, Room room, QObject *parent)
    : QObject(parent)
    , m_deliver(std::move(deliver))
    , m_current(std::move(current))
    , m_room(std::move(room))
    , m_waitMs(kFirstWaitMs)
    , m_timer(new QTimer(this))
    , m_next(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LYHostQueue::waitEnded);
    // The next step, after whatever else the loop has.
    m_next->setSingleShot(true);
    m_next->setInterval(0);
    connect(m_next, &QTimer::timeout, this, &LYHostQueue::step);
}

LYHostQueue::~LYHostQueue() = default;

void LYHostQueue::waitForGifts(LYGiftLoader &loader)
{
    Q_ASSERT(!m_loader);
    m_loader = &loader;
    m_waitMs = firstWaitSetting();
    // Queued: a receiver that prices from the table by itself takes the new
    // table in its own slot of the same signal, which must have run before
    // the held gifts are written again.
    connect(m_loader, &LYGiftLoader::loaded, this, &LYHostQueue::fetchEnded, Qt::QueuedConnection);
}

int LYHostQueue::firstWaitSetting()
{
    return qBound(0, LYServiceConfig::limit(QStringLiteral("giftlist.firstWaitMs"), kFirstWaitMs), kMaxFirstWaitMs);
}

bool LYHostQueue::isHolding() const
{
    QMutexLocker lock(&m_mutex);
    return m_held > 0;
}

int LYHostQueue::queued() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_queue.size());
}

bool LYHostQueue::checkReadingWaitsForHost()
{
    QMutexLocker lock(&m_mutex);
    // A reading that waits goes on only once readingWaitForHostEnds() lets
    // it, at kResumeAt: whatever else wakes it meanwhile (a keep-alive that
    // falls due) finds it still waiting, even with fewer than kMaxQueued.
    if (!m_readingWaitsForHost.load() && int(m_queue.size()) < kMaxQueued)
        return false;
    m_readingWaitsForHost = true;
    m_readingWaitedForHost = true;
    return true;
}

bool LYHostQueue::takeReadingWaitedForHost()
{
    return m_readingWaitedForHost.exchange(false) || m_readingWaitsForHost.load();
}

bool LYHostQueue::readingWaitForHostEnds()
{
    if (!m_readingWaitsForHost.load() || int(m_queue.size()) > kResumeAt)
        return false;
    m_readingWaitsForHost = false;
    // The reading may not have taken anything yet when a watchdog looks.
    m_readingWaitedForHost = true;
    return true;
}

bool LYHostQueue::awaitsFirstTable() const
{
    return m_loader && !m_gaveUp.load() && m_loader->awaitsFirstTable();
}

void LYHostQueue::begin(bool releasing)
{
    m_context.active = true;
    m_context.releasing = releasing;
    m_context.waited = false;
    m_context.written.clear();
}

void LYHostQueue::record(const QString &text, int kind)
{
    // Only a record writer running inside a write has a sink here.
    Q_ASSERT_X(m_context.active, "LYHostQueue::record", "a record written outside a write");
    m_context.written.append(Written{text, kind});
}

bool LYHostQueue::waitsForTable()
{
    Q_ASSERT_X(m_context.active, "LYHostQueue::waitsForTable", "a gift looked up outside a write");
    if (!m_context.active || m_context.releasing || !awaitsFirstTable())
        return false;
    m_context.waited = true;
    return true;
}

LYGiftEntry LYHostQueue::gift(const QString &giftId)
{
    Q_ASSERT_X(m_loader, "LYHostQueue::gift", "a gift looked up without a gift list");
    if (!m_loader || waitsForTable())
        return LYGiftEntry();
    return m_loader->table().gift(giftId);
}

namespace {

bool onThread(const QObject *object)
{
    return QThread::currentThread() == object->thread();
}

} // namespace

// Under m_mutex.
void LYHostQueue::append(quint64 session, QString text, int kind, Held write, qint64 second)
{
    m_queue.push_back(Item{session, std::move(text), kind, std::move(write), second, m_nextSeq++, false});
}

void LYHostQueue::commit(quint64 session)
{
    if (m_context.written.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    for (Written &w : m_context.written)
        append(session, std::move(w.text), w.kind, Held(), 0);
    m_context.written.clear();
    boundQueue();
}

void LYHostQueue::hold(quint64 session, Held write)
{
    // What the write gave before it found the table missing goes nowhere:
    // the whole message is written again later.
    m_context.written.clear();
    QMutexLocker lock(&m_mutex);
    append(session, QString(), 0, std::move(write), QDateTime::currentMSecsSinceEpoch() / 1000);
    if (++m_held == 1 && !m_open) {
        m_heldSince.start();
        if (onThread(this)) {
            m_timer->start(m_waitMs);
        } else {
            // The timer belongs to the owning thread; the wait counts from now.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    QMutexLocker lock(&m_mutex);
                    if (m_held == 0 || m_open || m_timer->isActive())
                        return;
                    m_timer->start(int(qMax<qint64>(0, m_waitMs - m_heldSince.elapsed())));
                },
                Qt::QueuedConnection);
        }
    }
    boundQueue();
}

// Under m_mutex, after a record joined the queue.
void LYHostQueue::boundQueue()
{
    if (m_held > 0 && !m_open && int(m_queue.size()) >= kMaxQueued)
        giveUp("records waiting for it");
}

// Under m_mutex.
void LYHostQueue::giveUp(const char *why)
{
    m_gaveUp = true;
    m_open = true;
    LY_SLOG << QStringLiteral("the gift list has not come in time (%1): the gifts waiting for it go out unnamed")
                   .arg(QLatin1String(why));
}

void LYHostQueue::send(quint64 session, const QString &text, int kind)
{
    {
        QMutexLocker lock(&m_mutex);
        append(session, text, kind, Held(), 0);
        boundQueue();
    }
    sendSoon();
}

void LYHostQueue::letOut(quint64 session)
{
    if (session == 0)
        return;
    QMutexLocker lock(&m_mutex);
    for (Item &item : m_queue) {
        if (item.session != session)
            continue;
        item.session = 0;
        item.letOut = bool(item.write);
    }
}

LYHostQueue::Mark LYHostQueue::mark() const
{
    QMutexLocker lock(&m_mutex);
    return m_nextSeq;
}

bool LYHostQueue::sendUpTo(Mark mark)
{
    Q_ASSERT(onThread(this));
    return drain(mark, false);
}

void LYHostQueue::sendSoon()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_scheduled)
            return;
        m_scheduled = true;
    }
    // Never from here: the code that queued a record may go on with the
    // chat, which a host callback may have deleted.
    if (onThread(this))
        m_next->start();
    else
        QMetaObject::invokeMethod(this, &LYHostQueue::step, Qt::QueuedConnection);
}

void LYHostQueue::step()
{
    Mark bound;
    {
        QMutexLocker lock(&m_mutex);
        m_scheduled = false;
        bound = m_nextSeq;
    }
    drain(bound, true);
}

bool LYHostQueue::drain(Mark bound, bool stepped)
{
    // The host may stop the chat, or delete it and this with it, from any
    // record it is handed.
    const QPointer<LYHostQueue> alive(this);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        Item item;
        {
            QMutexLocker lock(&m_mutex);
            // A session that has ended gets nothing more than its close let
            // out. What its reading thread wrote after the close lands here
            // late: a held message of it is not written again (the
            // platform's part may be gone by now), nor does it hold up what
            // comes after it.
            while (!m_queue.empty() && m_queue.front().session != 0 && !m_current(m_queue.front().session)) {
                if (m_queue.front().write)
                    --m_held;
                m_queue.pop_front();
            }
            if (readingWaitForHostEnds()) {
                // Told without the lock, and before the host is handed
                // anything more: the reading fills up again while it works.
                lock.unlock();
                m_room();
                continue;
            }
            if (m_queue.empty() || m_queue.front().seq >= bound)
                return true;
            const Item &front = m_queue.front();
            if (front.write && !front.letOut && !m_open)
                return true;
            if (stepped && clock.elapsed() >= kStepMs) {
                if (!m_scheduled) {
                    m_scheduled = true;
                    m_next->start();
                }
                return true;
            }
            item = std::move(m_queue.front());
            m_queue.pop_front();
            if (item.write)
                --m_held;
        }
        if (!item.write) {
            ++m_delivering;
            m_deliver(item.text, item.kind);
            if (!alive)
                return false;
            --m_delivering;
            continue;
        }
        // Written again from whatever the table holds now, with the time the
        // message came; what it gives goes out before anything behind it.
        QVarLengthArray<Written, 4> written;
        {
            QMutexLocker writing(&m_writeMutex);
            begin(true);
            const LYDanMuRecord::ClockPin pin(item.second);
            item.write();
            written = std::move(m_context.written);
            m_context.written.clear();
            m_context.active = false;
        }
        QMutexLocker lock(&m_mutex);
        for (int i = written.size() - 1; i >= 0; --i)
            m_queue.push_front(
                Item{item.session, std::move(written[i].text), written[i].kind, Held(), 0, item.seq, false});
    }
}

void LYHostQueue::waitEnded()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_held == 0 || m_open)
            return;
        giveUp(qPrintable(QStringLiteral("%1 ms").arg(m_waitMs)));
    }
    // A slot of this object's own: nothing here goes on after the host.
    step();
}

void LYHostQueue::fetchEnded()
{
    if (!m_loader || m_loader->awaitsFirstTable())
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_open = true;
    }
    m_timer->stop();
    step();
}

} // namespace Rara
