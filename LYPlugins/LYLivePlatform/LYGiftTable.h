#pragma once

#include <QMutex>
#include <QString>
#include <QUrl>

#include <functional>

// A platform's gift table: the gift-list service's table of gift entries,
// keyed by gift id, held as JSON text and cached in
// <app-data>/Deveruv/DanMuGiftJson/<cache file> for when the service fails.
//
// Request: GET <"giftlist.api">:9527/api/v1/platform_gift/info?platform=<word>
// Reply:   {"code": 0, "data": {"<gift id>": {"name", "id", "price", "iconUrl", ...}}}
//
// The cache is replaced atomically and only by a table with entries; a
// reply without one leaves the cache as it was and falls back to it.
// All operations may be called from any thread.
class LYGiftTable
{
public:
    static constexpr int kServicePort = 9527;

    // The entry for a gift missing from the table, as JSON text.
    using DefaultEntry = std::function<QString(const QString &giftId)>;

    // platformWord empty: the platform has no service table, only the cache.
    // missingText: the diagnostic written for an id not in the table.
    LYGiftTable(const QString &platformWord, const QString &cacheFileName,
                DefaultEntry defaultEntry = standardDefaultEntry,
                const QString &missingText = QStringLiteral("giftID not fond!"));

    // Fetches the table (one blocking request), or falls back to the cache
    // file; keeps and returns the table text, empty when neither serves.
    QString load();
    QString table() const;
    // The gift's entry, never empty: the default entry when the id is not in
    // the table. While the table is empty, each call tries load() again.
    QString entry(const QString &giftId);

    // Why the last load() did not use the service's table; empty when it did.
    QString lastError() const;

    QString cacheFilePath() const;
    // Invalid when the service has no address or the platform no word.
    QUrl requestUrl() const;

    // {"name": id, "id": id, "price": "0", "iconUrl": "", "pc_full_icon": "",
    //  "big_effect_icon": "", "himg": ""}
    static QString standardDefaultEntry(const QString &giftId);
    static QString cacheFolder();

private:
    QString fetch();
    QString readCache();
    bool writeCache(const QString &table);

    const QString m_word;
    const QString m_cacheFileName;
    const DefaultEntry m_defaultEntry;
    const QString m_missingText;

    mutable QMutex m_mutex; // guards the two below; held across a reload
    QString m_table;
    QString m_lastError;
};
