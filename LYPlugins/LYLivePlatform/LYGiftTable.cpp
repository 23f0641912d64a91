#include "LYGiftTable.h"

#include "LYCurlSimple.h"
#include "LYJsonText.h"
#include "LYSessionLog.h"
#include "LYServiceConfig.h"
#include "platform/LYAppDataFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUrlQuery>


namespace {

// The reading rule of the JSON helpers: UTF-8, cut at the first NUL.
QJsonDocument parseText(const QByteArray &utf8)
{
    return LYJsonText::read(QByteArray(utf8.constData()));
}

QString indented(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace

LYGiftTable::LYGiftTable(const QString &platformWord, const QString &cacheFileName, DefaultEntry defaultEntry,
                         const QString &missingText)
    : m_word(platformWord)
    , m_cacheFileName(cacheFileName)
    , m_defaultEntry(std::move(defaultEntry))
    , m_missingText(missingText)
    , m_snapshot(std::make_shared<const Snapshot>())
{
}

QString LYGiftTable::cacheFolder()
{
    return Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/DanMuGiftJson"));
}

QString LYGiftTable::cacheFilePath() const
{
    return cacheFolder() + QLatin1Char('/') + m_cacheFileName;
}

QUrl LYGiftTable::requestUrl() const
{
    if (m_word.isEmpty())
        return QUrl();
    QUrl url = Rara::LYServiceConfig::url(QStringLiteral("giftlist.api"), kServicePort,
                                          QStringLiteral("/api/v1/platform_gift/info"));
    if (!url.isValid())
        return QUrl();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), QString::fromLatin1(QUrl::toPercentEncoding(m_word)));
    url.setQuery(query);
    return url;
}

void LYGiftTable::setTableMissing(TableMissing tableMissing)
{
    QMutexLocker lock(&m_mutex);
    m_tableMissing = std::move(tableMissing);
}

QString LYGiftTable::load()
{
    const Fetched fetched = fetch();
    install(fetched);
    // Written once the table is in use: a cache file that the service's
    // table has replaced means that look-ups find that table.
    if (fetched.error.isEmpty() && !m_cacheFileName.isEmpty() && !writeCache(fetched.table))
        LY_SLOG << m_word + QStringLiteral(" gift json is open faild");
    return table();
}

bool LYGiftTable::loadCache()
{
    if (!table().isEmpty())
        return false;
    Fetched cached;
    cached.table = readCache();
    if (cached.table.isEmpty())
        return false;
    cached.error = QStringLiteral("the gift list service has not answered yet; using the cache file");
    install(cached, false);
    return table() == cached.table;
}

QString LYGiftTable::table() const
{
    QMutexLocker lock(&m_mutex);
    return m_snapshot->text;
}

QString LYGiftTable::lastError() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

LYGiftTable::SnapshotPtr LYGiftTable::current()
{
    SnapshotPtr snapshot;
    TableMissing tableMissing;
    {
        QMutexLocker lock(&m_mutex);
        snapshot = m_snapshot;
        if (!snapshot->text.isEmpty())
            return snapshot;
        tableMissing = m_tableMissing;
    }
    // The reader may be a socket's receive thread, which a stop waits for:
    // it never waits for the service itself.
    if (tableMissing)
        tableMissing();
    return snapshot;
}

void LYGiftTable::install(const Fetched &fetched, bool replaceHeld)
{
    // Only the service's table replaces one that is held: a failed fetch
    // (with or without a cache to fall back to) leaves it as it is.
    if (!fetched.error.isEmpty()) {
        QMutexLocker lock(&m_mutex);
        m_lastError = fetched.error;
        if (!m_snapshot->text.isEmpty())
            return;
    }
    // Parsed before taking the lock: look-ups go on meanwhile.
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->text = fetched.table;
    snapshot->object = parseText(fetched.table.toUtf8()).object();
    snapshot->entries.reserve(snapshot->object.size());
    for (auto it = snapshot->object.constBegin(); it != snapshot->object.constEnd(); ++it) {
        if (it.value().isObject())
            snapshot->entries.insert(it.key(), LYGiftEntry::fromObject(it.key(), it.value().toObject()));
    }
    QMutexLocker lock(&m_mutex);
    // The cache goes in only while nothing is held: a service's table that
    // came meanwhile stays.
    if (!replaceHeld && !m_snapshot->text.isEmpty())
        return;
    m_snapshot = std::move(snapshot);
    m_lastError = fetched.error;
}

LYGiftEntry LYGiftTable::gift(const QString &giftId)
{
    const SnapshotPtr snapshot = current();
    const auto it = snapshot->entries.constFind(giftId);
    if (it != snapshot->entries.constEnd() && !giftId.isEmpty())
        return it.value();
    return missing(giftId);
}

QString LYGiftTable::entry(const QString &giftId)
{
    const SnapshotPtr snapshot = current();
    if (!giftId.isEmpty()) {
        const QJsonValue found = snapshot->object.value(giftId);
        if (found.isObject())
            return indented(found.toObject());
    }
    missing(giftId);
    return defaultText(giftId);
}

QString LYGiftTable::defaultText(const QString &giftId) const
{
    return m_defaultEntry ? m_defaultEntry(giftId) : standardDefaultEntry(giftId);
}

LYGiftEntry LYGiftTable::missing(const QString &giftId)
{
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_missing.constFind(giftId);
        if (it != m_missing.constEnd())
            return it.value();
    }
    const LYGiftEntry entry =
        LYGiftEntry::fromObject(giftId, parseText(defaultText(giftId).toUtf8()).object(), false);
    bool first = false;
    {
        QMutexLocker lock(&m_mutex);
        // Past the bound, a flood of made-up ids neither grows the memory
        // nor the log.
        if (m_missing.size() < kMaxRememberedMissing && !m_missing.contains(giftId)) {
            m_missing.insert(giftId, entry);
            first = true;
        }
    }
    if (first)
        LY_SLOG << m_missingText << giftId;
    return entry;
}

QString LYGiftTable::standardDefaultEntry(const QString &giftId)
{
    const QJsonObject entry{
        {QStringLiteral("name"), giftId},
        {QStringLiteral("id"), giftId},
        {QStringLiteral("price"), QStringLiteral("0")},
        {QStringLiteral("iconUrl"), QString()},
        {QStringLiteral("pc_full_icon"), QString()},
        {QStringLiteral("big_effect_icon"), QString()},
        {QStringLiteral("himg"), QString()},
    };
    return indented(entry);
}

QString LYGiftTable::iconOnlyDefaultEntry(const QString &giftId)
{
    const QJsonObject entry{
        {QStringLiteral("name"), giftId},
        {QStringLiteral("id"), giftId},
        {QStringLiteral("price"), QStringLiteral("0")},
        {QStringLiteral("iconUrl"), QString()},
    };
    return indented(entry);
}

// Runs without m_mutex: it may wait on the network.
LYGiftTable::Fetched LYGiftTable::fetch()
{
    if (!m_cacheFileName.isEmpty())
        Rara::LYAppDataFolder::makeFolder(cacheFolder());
    Fetched result;

    const QUrl url = requestUrl();
    if (m_word.isEmpty()) {
        result.error = QStringLiteral("this platform has no gift list service; using the cache file");
    } else if (!url.isValid()) {
        result.error = QStringLiteral("the gift-list service address (services.ini giftlist.api) is not set");
    } else {
        LYCurlSimple curl;
        const QString reply = curl.GetSimple(url.toString(QUrl::FullyEncoded), std::string(), nullptr);
        const QJsonObject answer = parseText(reply.toUtf8()).object();
        const QJsonValue code = answer.value(QLatin1String("code"));
        const QJsonValue data = answer.value(QLatin1String("data"));
        if (curl.lastError() != CURLE_OK) {
            result.error = QStringLiteral("gift list request failed: ") + curl.lastErrorString();
        } else if (!code.isDouble() || QString::number(code.toDouble(), 'g', 6) != QLatin1String("0")) {
            result.error = QStringLiteral("gift list service answered without success");
        } else if (!data.isObject()) {
            result.error = QStringLiteral("gift list service answered without a gift list");
        } else if (data.toObject().isEmpty()) {
            // A service that knows no gifts has nothing to price them with:
            // what is held, and the cache file, price better.
            result.error = QStringLiteral("gift list service answered with an empty gift list");
        } else {
            result.table = indented(data.toObject());
            return result;
        }
    }
    LY_SLOG << result.error;
    result.table = readCache();
    return result;
}

QString LYGiftTable::readCache()
{
    if (m_cacheFileName.isEmpty())
        return QString();
    QFile file(cacheFilePath());
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly)) {
        LY_SLOG << m_word + QStringLiteral(" gift is read faild");
        return QString();
    }
    const QByteArray text = file.readAll();
    // A damaged cache counts as none, so a later look-up asks the service
    // again, and so does an empty one (an older version cached "{}").
    const QJsonDocument cached = parseText(text);
    return cached.isObject() && !cached.object().isEmpty() ? QString::fromUtf8(text) : QString();
}

bool LYGiftTable::writeCache(const QString &table)
{
    QSaveFile file(cacheFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(table.toUtf8());
    return file.commit();
}
