#include "LYGiftWait.h"

#include "LYGiftLoader.h"
#include "LYServiceConfig.h"
#include "LYSessionLog.h"

#include <QThread>
#include <QTimer>

namespace Rara {

LYGiftWait::LYGiftWait(LYGiftLoader &loader, Report report, QObject *parent)
    : QObject(parent)
    , m_loader(loader)
    , m_report(std::move(report))
    , m_waitMs(LYServiceConfig::limit(QStringLiteral("giftlist.firstWaitMs"), kFirstWaitMs))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LYGiftWait::waitEnded);
    // Queued: a receiver that prices from the table by itself takes the new
    // table in its own slot of the same signal, which must have run before
    // the held gifts are written again.
    connect(&m_loader, &LYGiftLoader::loaded, this, &LYGiftWait::fetchEnded, Qt::QueuedConnection);
}

LYGiftWait::~LYGiftWait() = default;

bool LYGiftWait::isHolding() const
{
    QMutexLocker lock(&m_mutex);
    return !m_held.isEmpty();
}

bool LYGiftWait::awaitsFirstTable() const
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_gaveUp)
            return false;
    }
    return m_loader.awaitsFirstTable();
}

void LYGiftWait::record(const QString &text, int kind)
{
    if (m_writing) {
        m_written.append(Written{text, kind});
        return;
    }
    m_report(0, text, kind);
}

bool LYGiftWait::waitsForTable()
{
    if (!m_writing || m_releasing || m_gaveUp)
        return false;
    if (!m_loader.awaitsFirstTable())
        return false;
    m_waited = true;
    return true;
}

LYGiftEntry LYGiftWait::gift(const QString &giftId)
{
    if (waitsForTable())
        return LYGiftEntry();
    return m_loader.table().gift(giftId);
}

void LYGiftWait::sendWritten(quint64 session, QMutexLocker &lock)
{
    if (m_written.isEmpty())
        return;
    const QVarLengthArray<Written, 4> written = m_written;
    m_written.clear();
    lock.unlock();
    for (const Written &w : written)
        m_report(session, w.text, w.kind);
}

void LYGiftWait::startWait()
{
    m_heldSince.start();
    if (QThread::currentThread() == thread()) {
        m_timer->start(m_waitMs);
        return;
    }
    // The timer belongs to the owning thread; the wait counts from now.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QMutexLocker lock(&m_mutex);
            if (m_held.isEmpty() || m_timer->isActive())
                return;
            m_timer->start(int(qMax<qint64>(0, m_waitMs - m_heldSince.elapsed())));
        },
        Qt::QueuedConnection);
}

void LYGiftWait::waitEnded()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_held.isEmpty())
            return;
        m_gaveUp = true;
    }
    LY_SLOG << QStringLiteral("the gift list has not come within %1 ms: the gifts waiting for it go out unnamed")
                   .arg(m_waitMs);
    release();
}

void LYGiftWait::fetchEnded()
{
    if (!m_loader.awaitsFirstTable())
        release();
}

void LYGiftWait::release()
{
    struct Out
    {
        quint64 session;
        Written written;
    };
    QVector<Out> out;
    {
        QMutexLocker lock(&m_mutex);
        m_timer->stop();
        if (m_held.isEmpty())
            return;
        const QVector<Entry> held = std::move(m_held);
        m_held.clear();
        // Written now from whatever the table holds: nothing waits again.
        m_releasing = true;
        for (const Entry &entry : held) {
            m_writing = true;
            entry.write();
            m_writing = false;
            for (const Written &w : m_written)
                out.append(Out{entry.session, w});
            m_written.clear();
        }
        m_releasing = false;
    }
    for (const Out &o : out)
        m_report(o.session, o.written.text, o.written.kind);
}

} // namespace Rara
