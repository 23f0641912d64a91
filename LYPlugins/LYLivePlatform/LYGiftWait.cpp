#include "LYGiftWait.h"

#include "LYDanMuRecord.h"
#include "LYGiftLoader.h"
#include "LYServiceConfig.h"
#include "LYSessionLog.h"

#include <QDateTime>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace Rara {

LYGiftWait::LYGiftWait(LYGiftLoader &loader, Deliver deliver, Current current, QObject *parent)
    : QObject(parent)
    , m_loader(loader)
    , m_deliver(std::move(deliver))
    , m_current(std::move(current))
    , m_waitMs(firstWaitSetting())
    , m_timer(new QTimer(this))
    , m_next(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LYGiftWait::waitEnded);
    // The next step of a long queue, after whatever else the loop has.
    m_next->setSingleShot(true);
    m_next->setInterval(0);
    connect(m_next, &QTimer::timeout, this, [this] { drain(false); });
    // Queued: a receiver that prices from the table by itself takes the new
    // table in its own slot of the same signal, which must have run before
    // the held gifts are written again.
    connect(&m_loader, &LYGiftLoader::loaded, this, &LYGiftWait::fetchEnded, Qt::QueuedConnection);
}

LYGiftWait::~LYGiftWait() = default;

int LYGiftWait::firstWaitSetting()
{
    return qBound(0, LYServiceConfig::limit(QStringLiteral("giftlist.firstWaitMs"), kFirstWaitMs), kMaxFirstWaitMs);
}

bool LYGiftWait::isHolding() const
{
    QMutexLocker lock(&m_mutex);
    return m_held > 0;
}

int LYGiftWait::queued() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_queue.size());
}

bool LYGiftWait::awaitsFirstTable() const
{
    return !m_gaveUp.load() && m_loader.awaitsFirstTable();
}

void LYGiftWait::begin(bool releasing)
{
    m_context.active = true;
    m_context.releasing = releasing;
    m_context.waited = false;
    m_context.written.clear();
}

void LYGiftWait::record(const QString &text, int kind)
{
    // Only a record writer running inside a write has a sink here.
    Q_ASSERT_X(m_context.active, "LYGiftWait::record", "a record written outside a write");
    m_context.written.append(Written{text, kind});
}

bool LYGiftWait::waitsForTable()
{
    Q_ASSERT_X(m_context.active, "LYGiftWait::waitsForTable", "a gift looked up outside a write");
    if (!m_context.active || m_context.releasing || !awaitsFirstTable())
        return false;
    m_context.waited = true;
    return true;
}

LYGiftEntry LYGiftWait::gift(const QString &giftId)
{
    if (waitsForTable())
        return LYGiftEntry();
    return m_loader.table().gift(giftId);
}

namespace {

bool onThread(const QObject *object)
{
    return QThread::currentThread() == object->thread();
}

} // namespace

void LYGiftWait::commit(quint64 session)
{
    if (m_context.written.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    for (Written &w : m_context.written)
        m_queue.push_back(Item{session, std::move(w.text), w.kind, Held(), 0});
    m_context.written.clear();
    boundQueue();
}

void LYGiftWait::hold(quint64 session, Held write)
{
    // What the write gave before it found the table missing goes nowhere:
    // the whole message is written again later.
    m_context.written.clear();
    QMutexLocker lock(&m_mutex);
    m_queue.push_back(Item{session, QString(), 0, std::move(write), QDateTime::currentMSecsSinceEpoch() / 1000});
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
void LYGiftWait::boundQueue()
{
    if (m_held > 0 && !m_open && int(m_queue.size()) > kMaxQueued)
        giveUp("records waiting for it");
}

// Under m_mutex.
void LYGiftWait::giveUp(const char *why)
{
    m_gaveUp = true;
    m_open = true;
    LY_SLOG << QStringLiteral("the gift list has not come in time (%1): the gifts waiting for it go out unnamed")
                   .arg(QLatin1String(why));
}

void LYGiftWait::send(quint64 session, const QString &text, int kind)
{
    {
        QMutexLocker lock(&m_mutex);
        m_queue.push_back(Item{session, text, kind, Held(), 0});
        boundQueue();
    }
    sendNow();
}

void LYGiftWait::sendNow()
{
    if (onThread(this)) {
        drain(false);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        if (m_scheduled)
            return;
        m_scheduled = true;
    }
    QMetaObject::invokeMethod(this, [this] { drain(false); }, Qt::QueuedConnection);
}

void LYGiftWait::schedule()
{
    // Owning thread, under m_mutex.
    m_scheduled = true;
    m_next->start();
}

void LYGiftWait::drain(bool all)
{
    // The host may stop the chat, or delete it and this with it, from any
    // record it is handed.
    const QPointer<LYGiftWait> alive(this);
    QElapsedTimer step;
    step.start();
    for (;;) {
        Item item;
        {
            QMutexLocker lock(&m_mutex);
            // A session that has ended gets nothing more. What a reading
            // thread wrote for it after its close lands here late: a held
            // message of it is not written again (the platform's part may be
            // gone by now), nor does it hold up what comes after it.
            while (!m_queue.empty() && m_queue.front().session != 0 && !m_current(m_queue.front().session)) {
                if (m_queue.front().write)
                    --m_held;
                m_queue.pop_front();
            }
            if (m_queue.empty() || (m_queue.front().write && !m_open && !all)) {
                m_scheduled = false;
                return;
            }
            if (!all && step.elapsed() >= kStepMs) {
                schedule();
                return;
            }
            item = std::move(m_queue.front());
            m_queue.pop_front();
            if (item.write)
                --m_held;
        }
        if (!item.write) {
            m_deliver(item.text, item.kind);
            if (!alive)
                return;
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
            m_queue.push_front(Item{item.session, std::move(written[i].text), written[i].kind, Held(), 0});
    }
}

void LYGiftWait::flush()
{
    Q_ASSERT(onThread(this));
    m_timer->stop();
    drain(true);
}

void LYGiftWait::waitEnded()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_held == 0 || m_open)
            return;
        giveUp(qPrintable(QStringLiteral("%1 ms").arg(m_waitMs)));
    }
    drain(false);
}

void LYGiftWait::fetchEnded()
{
    if (m_loader.awaitsFirstTable())
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_open = true;
    }
    m_timer->stop();
    drain(false);
}

} // namespace Rara
