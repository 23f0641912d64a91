#include "LYGiftTable.h"

#include "LYCurlSimple.h"
#include "LYResolveJson.h"
#include "LYServiceConfig.h"
#include "LYSessionLog.h"
#include "platform/LYAppDataFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrlQuery>

namespace {

// True for the text of a JSON object with at least one member.
bool hasEntries(const QString &table)
{
    const QJsonDocument doc = QJsonDocument::fromJson(table.toUtf8());
    return doc.isObject() && !doc.object().isEmpty();
}

} // namespace

LYGiftTable::LYGiftTable(const QString &platformWord, const QString &cacheFileName, DefaultEntry defaultEntry,
                         const QString &missingText)
    : m_word(platformWord)
    , m_cacheFileName(cacheFileName)
    , m_defaultEntry(std::move(defaultEntry))
    , m_missingText(missingText)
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

QString LYGiftTable::load()
{
    QMutexLocker lock(&m_mutex);
    m_table = fetch();
    return m_table;
}

QString LYGiftTable::table() const
{
    QMutexLocker lock(&m_mutex);
    return m_table;
}

QString LYGiftTable::lastError() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

QString LYGiftTable::entry(const QString &giftId)
{
    QString table;
    {
        QMutexLocker lock(&m_mutex);
        if (m_table.isEmpty()) {
            LY_SLOG << "gifsList is null!";
            m_table = fetch();
        }
        table = m_table;
    }
    const QString found = giftId.isEmpty() ? QString() : LYResolveJson::instance()->getObject(table, giftId);
    if (!found.isEmpty())
        return found;
    LY_SLOG << m_missingText << giftId;
    return m_defaultEntry ? m_defaultEntry(giftId) : standardDefaultEntry(giftId);
}

QString LYGiftTable::standardDefaultEntry(const QString &giftId)
{
    LYResolveJson *json = LYResolveJson::instance();
    QString entry;
    json->setString(entry, QStringLiteral("name"), giftId);
    json->setString(entry, QStringLiteral("id"), giftId);
    json->setString(entry, QStringLiteral("price"), QStringLiteral("0"));
    json->setString(entry, QStringLiteral("iconUrl"), QString());
    json->setString(entry, QStringLiteral("pc_full_icon"), QString());
    json->setString(entry, QStringLiteral("big_effect_icon"), QString());
    json->setString(entry, QStringLiteral("himg"), QString());
    return entry;
}

// Called with m_mutex held.
QString LYGiftTable::fetch()
{
    QDir().mkpath(cacheFolder());
    m_lastError.clear();

    const QUrl url = requestUrl();
    if (m_word.isEmpty()) {
        m_lastError = QStringLiteral("this platform has no gift list service; using the cache file");
    } else if (!url.isValid()) {
        m_lastError = QStringLiteral("the gift-list service address (services.ini giftlist.api) is not set");
    } else {
        LYCurlSimple curl;
        const QString reply = curl.GetSimple(url.toString(QUrl::FullyEncoded), std::string(), nullptr);
        LYResolveJson *json = LYResolveJson::instance();
        if (curl.lastError() != CURLE_OK) {
            m_lastError = QStringLiteral("gift list request failed: ") + curl.lastErrorString();
        } else if (json->getDouble(reply, QStringLiteral("code")) != QLatin1String("0")) {
            m_lastError = QStringLiteral("gift list service answered without success");
        } else {
            const QString table = json->getObject(reply, QStringLiteral("data"));
            if (hasEntries(table)) {
                if (!writeCache(table))
                    LY_SLOG << m_word + QStringLiteral(" gift json is open faild");
                return table;
            }
            m_lastError = QStringLiteral("gift list service answered without a gift list");
        }
    }
    LY_SLOG << m_lastError;
    return readCache();
}

QString LYGiftTable::readCache()
{
    QFile file(cacheFilePath());
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly)) {
        LY_SLOG << m_word + QStringLiteral(" gift is read faild");
        return QString();
    }
    const QString table = QString::fromUtf8(file.readAll());
    // A damaged cache counts as none, so the next lookup asks the service again.
    return hasEntries(table) ? table : QString();
}

bool LYGiftTable::writeCache(const QString &table)
{
    QSaveFile file(cacheFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(table.toUtf8());
    return file.commit();
}
