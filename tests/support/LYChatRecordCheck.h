#pragma once

// Comparing chat records with what a test expects: a record's "time" is
// checked against now and replaced by "T", so whole records compare as
// objects. Include from tests only.

#include "LYDanMuRecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

namespace LYTest {

inline QJsonObject recordObject(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qWarning("not a JSON object: %s", qPrintable(text));
    return doc.object();
}

// The record with its data's "time" set to "T" when it is now (within 5 s),
// to "" otherwise.
inline QJsonObject stampedRecord(const QString &text)
{
    QJsonObject record = recordObject(text);
    QJsonObject data = record.value(QStringLiteral("data")).toObject();
    const qint64 time = data.value(QStringLiteral("time")).toString().toLongLong();
    const qint64 now = LYDanMuRecord::timeNow().toLongLong();
    const bool isNow = now - time >= 0 && now - time <= 5;
    if (!isNow)
        qWarning("record time %lld is not now (%lld)", time, now);
    data.insert(QStringLiteral("time"), isNow ? QStringLiteral("T") : QString());
    record.insert(QStringLiteral("data"), data);
    return record;
}

// Every key a chat record's data always has, empty but "noble" ("0"),
// "type" and "platform".
inline QJsonObject emptyRecordData(const QString &type, const QString &platform)
{
    QJsonObject d;
    for (const char *key : {"bid", "id", "name", "message", "level", "avatar", "giftType", "giftName", "giftId",
                            "giftCount", "giftIcon", "giftPrice", "giftCombo"})
        d.insert(QLatin1String(key), QString());
    d.insert(QStringLiteral("noble"), QStringLiteral("0"));
    d.insert(QStringLiteral("type"), type);
    d.insert(QStringLiteral("platform"), platform);
    return d;
}

// {"event": event, "data": data with "time" "T"}, as stampedRecord gives it.
inline QJsonObject expectedRecord(const QString &event, QJsonObject data)
{
    data.insert(QStringLiteral("time"), QStringLiteral("T"));
    return {{QStringLiteral("event"), event}, {QStringLiteral("data"), data}};
}

} // namespace LYTest
