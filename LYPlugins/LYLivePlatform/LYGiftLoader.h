#pragma once

#include "LYGiftTable.h"
#include "LYJobThread.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

namespace Rara {

// Loads a chat receiver's gift table beside the chat, on a thread of its
// own: a start never waits for the gift-list service, however long that
// takes to answer. Gifts that come first use what the table gives meanwhile
// (the cached copy, or default entries), as when a fetch fails.
//
// A table once held is kept: load() does nothing more. While none is held,
// load() fetches at most once a retry interval. Lives on the thread that
// created it; loaded() is emitted there.
class LYGiftLoader : public QObject
{
    Q_OBJECT
public:
    LYGiftLoader(const QString &platformWord, const QString &cacheFileName, QObject *parent = nullptr);
    // Drops a fetch not yet begun and waits for a running one.
    ~LYGiftLoader() override;

    // Returns at once.
    void load();
    bool isLoading() const { return m_loading; }
    LYGiftTable &table() { return m_table; }

    // For tests.
    void setRetryInterval(int ms) { m_retryMs = ms; }

signals:
    // A fetch has ended; the table holds what it gave.
    void loaded();

private:
    LYGiftTable m_table;
    LYJobThread m_thread;
    QElapsedTimer m_lastLoad;
    int m_retryMs = LYGiftTable::kRetryIntervalMs;
    bool m_loading = false;
};

} // namespace Rara
