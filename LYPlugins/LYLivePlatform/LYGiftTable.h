#pragma once

#include "LYGiftEntry.h"

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// A platform's gift table: the gift-list service's table of gift entries,
// keyed by gift id, parsed once into a hash when it loads, and cached in
// <app-data>/Deveruv/DanMuGiftJson/<cache file> for when the service fails.
//
// Request: GET <"giftlist.api">:9527/api/v1/platform_gift/info?platform=<word>
// Reply:   {"code": 0, "data": {"<gift id>": {"name", "id", "price", "iconUrl", ...}}}
//
// A reply with code 0 and a "data" object that holds entries is the table:
// it replaces the cache atomically. Any other reply, an empty "data" object
// among them, leaves the cache as it was and falls back to it; a cache that
// is not a JSON object, or an empty one, counts as none. A table once held
// is replaced only by the service's table, never by a failed fetch.
//
// Look-ups never fetch: they answer at once from what is held, with default
// entries while no table is, and then tell whoever loads the table
// (setTableMissing; LYGiftLoader does it on a thread of its own). Only
// load() waits on the network. All operations may be called from any thread.
class LYGiftTable
{
public:
    static constexpr int kServicePort = 9527;
    // Ids missing from the table whose default entry is kept (and logged once).
    static constexpr int kMaxRememberedMissing = 1024;

    // The entry for a gift missing from the table, as JSON text.
    using DefaultEntry = std::function<QString(const QString &giftId)>;
    // Called, outside the table's lock, by a look-up that found no table.
    using TableMissing = std::function<void()>;

    // platformWord empty: the platform has no service table, only the cache.
    // cacheFileName empty: no cache file; the service's table only.
    // missingText: the diagnostic written (once per id) for an id not in the table.
    LYGiftTable(const QString &platformWord, const QString &cacheFileName,
                DefaultEntry defaultEntry = standardDefaultEntry,
                const QString &missingText = QStringLiteral("giftID not fond!"));

    // Fetches the table (one blocking request), or falls back to the cache
    // file; keeps and returns the table text, empty when neither serves.
    QString load();
    // Installs the cache file while no table is held; true when it did.
    bool loadCache();
    QString table() const;
    // The gift's entry: from the table, else the default entry.
    LYGiftEntry gift(const QString &giftId);
    // The same as JSON text, never empty.
    QString entry(const QString &giftId);

    // Why the last fetch did not use the service's table; empty when it did.
    QString lastError() const;

    QString cacheFilePath() const;
    // Invalid when the service has no address or the platform no word.
    QUrl requestUrl() const;

    void setTableMissing(TableMissing tableMissing);

    // {"name": id, "id": id, "price": "0", "iconUrl": "", "pc_full_icon": "",
    //  "big_effect_icon": "", "himg": ""}
    static QString standardDefaultEntry(const QString &giftId);
    // {"name": id, "id": id, "price": "0", "iconUrl": ""}: the default entry
    // of the platforms whose table has no image keys besides the icon.
    static QString iconOnlyDefaultEntry(const QString &giftId);
    static QString cacheFolder();

private:
    struct Snapshot
    {
        QString text; // empty: no table
        QJsonObject object;
        QHash<QString, LYGiftEntry> entries;
    };
    using SnapshotPtr = std::shared_ptr<const Snapshot>;

    struct Fetched
    {
        QString table;
        QString error;
    };

    // The table to answer from; says so when none is held.
    SnapshotPtr current();
    Fetched fetch();
    QString readCache();
    bool writeCache(const QString &table);
    // replaceHeld false: only while no table is held (the cache's case).
    void install(const Fetched &fetched, bool replaceHeld = true);
    LYGiftEntry missing(const QString &giftId);
    QString defaultText(const QString &giftId) const;

    const QString m_word;
    const QString m_cacheFileName;
    const DefaultEntry m_defaultEntry;
    const QString m_missingText;

    mutable QMutex m_mutex; // guards the members below; never held across a fetch
    SnapshotPtr m_snapshot;
    QString m_lastError;
    QHash<QString, LYGiftEntry> m_missing;
    TableMissing m_tableMissing;
};
