#pragma once

#include "LYGiftTable.h"
#include "LYJobThread.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

namespace Rara {

// Loads a chat receiver's gift table beside the chat, on a thread of its
// own: a start never waits for the gift-list service, however long that
// takes to answer, and neither does a reader of the table (a socket's
// receive thread among them): only this thread fetches, and a stop ends its
// request at once.
//
// While no table is held, load() first installs the cache file, if there
// is one, so gifts are priced from it while the service is asked; only the
// service's table replaces it. A table once held is kept: load() does
// nothing more. While none is held, the service is asked at most once a
// retry interval (services.ini [Limits] "giftlist.retryMs"), also when a
// look-up of the table finds it empty. load() may be called from any
// thread; loaded() is emitted on the thread that created the loader, also
// after a fetch that failed.
class LYGiftLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRetryIntervalMs = 60 * 1000;
    // A monotonic clock in milliseconds.
    using Clock = std::function<qint64()>;

    LYGiftLoader(const QString &platformWord, const QString &cacheFileName,
                 LYGiftTable::DefaultEntry defaultEntry = LYGiftTable::standardDefaultEntry,
                 const QString &missingText = QStringLiteral("giftID not fond!"), QObject *parent = nullptr);
    // Drops a fetch not yet begun and ends a running one at once.
    ~LYGiftLoader() override;

    // Returns at once.
    void load();
    bool isLoading() const;
    // Any thread: no table is held, and the first fetch has not ended (or
    // not begun).
    bool awaitsFirstTable() const;
    LYGiftTable &table() { return m_table; }

    // For tests.
    void setRetryInterval(int ms);
    void setClock(Clock clock);

signals:
    // The table holds something new: the cache file, or what a fetch gave.
    void loaded();

private:
    void announceLoaded();
    qint64 now() const;

    LYGiftTable m_table;
    mutable QMutex m_mutex; // guards the members below
    int m_retryMs;
    Clock m_clock;
    bool m_loading = false;
    bool m_attempted = false;
    bool m_cacheRead = false;
    bool m_firstFetchEnded = false;
    qint64 m_lastLoadMs = 0;
    // Last, so it stops before the table goes.
    LYJobThread m_thread;
};

} // namespace Rara
