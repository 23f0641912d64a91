#include "LYDanMuRecord.h"

#include "LYResolveJson.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace LYDanMuRecord {

QString write(const QString &event, const LYDanMuData &d)
{
    // The same text as setting each key through LYResolveJson one by one
    // (sorted keys, four-blank indent, final line feed), written once: a
    // chat burst would otherwise re-parse the growing record for every key.
    QJsonObject data;
    const std::pair<const char *, const QString *> fields[] = {
        {"noble", &d.noble},         {"type", &d.type},           {"bid", &d.bid},
        {"platform", &d.platform},   {"id", &d.id},               {"name", &d.name},
        {"message", &d.message},     {"level", &d.level},         {"avatar", &d.avatar},
        {"time", &d.time},           {"giftType", &d.giftType},   {"giftName", &d.giftName},
        {"giftId", &d.giftId},       {"giftCount", &d.giftCount}, {"giftIcon", &d.giftIcon},
        {"giftPrice", &d.giftPrice}, {"giftCombo", &d.giftCombo},
    };
    for (const auto &f : fields)
        data.insert(QString::fromLatin1(f.first), *f.second);
    if (d.hasNobleSymbol)
        data.insert(QStringLiteral("nobleSymbol"), d.nobleSymbol);
    QJsonObject record;
    record.insert(QStringLiteral("event"), event);
    record.insert(QStringLiteral("data"), data);
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Indented));
}

QString timeNow()
{
    const QDateTime origin(QDate(1970, 1, 1), QTime(8, 0, 0), Qt::LocalTime);
    return QString::number(origin.secsTo(QDateTime::currentDateTime()));
}

QString writeRoomInfo(const QString &attention, const QString &online, const QString &weight,
                      const QString &isLive)
{
    LYResolveJson *json = LYResolveJson::instance();
    QString record = QStringLiteral("{}");
    json->setString(record, QStringLiteral("attention"), attention);
    json->setString(record, QStringLiteral("online"), online);
    json->setString(record, QStringLiteral("weight"), weight);
    json->setString(record, QStringLiteral("isLive"), isLive);
    return record;
}

} // namespace LYDanMuRecord
