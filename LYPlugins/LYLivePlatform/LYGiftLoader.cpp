/*
 * Runs the gift table's blocking fetch as a job on its own thread and decides when one may start.
 * The first load() to pass the checks also installs the cache file, then posts the fetch; the job
 * clears the loading flag and queues loaded(). Look-ups that find no table come back into load(),
 * where the flags under m_mutex hold repeats off.
 */
#include "LYGiftLoader.h"

#include "LYServiceConfig.h"
#include "LYSessionLog.h"

#include <QMutexLocker>

#include <chrono>

namespace Rara {

LYGiftLoader::LYGiftLoader(const QString &platformWord, const QString &cacheFileName,
                           LYGiftTable::DefaultEntry defaultEntry, const QString &missingText, QObject *parent)
    : QObject(parent)
    , m_table(platformWord, cacheFileName, std::move(defaultEntry), missingText)
    , m_retryMs(LYServiceConfig::limit(QStringLiteral("giftlist.retryMs"), kRetryIntervalMs))
{
    m_table.setTableMissing([this] { load(); });
}

LYGiftLoader::~LYGiftLoader()
{
    m_thread.stopAndJoin();
    m_table.setTableMissing(nullptr);
}

qint64 LYGiftLoader::now() const
{
    // load() calls this with m_mutex held, so a clock must not call back into the loader.
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LYGiftLoader::setRetryInterval(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_retryMs = ms;
}

void LYGiftLoader::setClock(Clock clock)
{
    QMutexLocker lock(&m_mutex);
    m_clock = std::move(clock);
}

bool LYGiftLoader::isLoading() const
{
    QMutexLocker lock(&m_mutex);
    return m_loading;
}

bool LYGiftLoader::awaitsFirstTable() const
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_firstFetchEnded)
            return false;
    }
    return m_table.table().isEmpty();
}

void LYGiftLoader::load()
{
    bool readCache = false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_loading || !m_table.table().isEmpty())
            return;
        const qint64 at = now();
        // With an interval of 60000 and a last load at 5000, a call at 64999 returns and one at
        // 65000 asks again.
        if (m_attempted && at - m_lastLoadMs < m_retryMs)
            return;
        if (m_attempted)
            LY_SLOG << "gifsList is null!";
        m_loading = true;
        m_attempted = true;
        m_lastLoadMs = at;
        readCache = !m_cacheRead;
        m_cacheRead = true;
    }
    // A local file: read on the caller's thread, so that the first gifts
    // already find it.
    if (readCache && m_table.loadCache())
        announceLoaded();
    const bool posted = m_thread.post([this] {
        m_table.load();
        {
            // Set only after the table took the result, so whoever sees the first fetch ended also
            // finds what it gave.
            QMutexLocker lock(&m_mutex);
            m_loading = false;
            m_firstFetchEnded = true;
        }
        announceLoaded();
    });
    // A refused post still counts as an attempt: m_lastLoadMs stays, so the next try waits out the
    // interval.
    if (!posted) {
        QMutexLocker lock(&m_mutex);
        m_loading = false;
        // Nothing is coming: gifts must not wait for it.
        m_firstFetchEnded = true;
    }
}

void LYGiftLoader::announceLoaded()
{
    // Queued to this object: dropped with it should it be gone by then.
    QMetaObject::invokeMethod(this, [this] { emit loaded(); }, Qt::QueuedConnection);
}

} // namespace Rara
