/*
 * Writes the live-start record as JSON text, one key at a time through the shared LYResolveJson
 * instance. initial() lays down the empty keys, and setSuccess() or setError() then fills in the
 * outcome on the same string. "extra" is not among the initial keys, so a record has it only after
 * setExtra() or setSuccess().
 */
#include "LYLiveDataRecord.h"

#include "LYResolveJson.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace LYLiveDataRecord {

QString initial(Start start)
{
    LYResolveJson *json = LYResolveJson::instance();
    QString record;
    for (const char *key : {"rtmp", "code", "roomUrl", "iconUrl", "uname"})
        json->setString(record, QString::fromLatin1(key), QString());
    // With Start::WithCookie the record has no "errorMsg" key until setError() writes one.
    json->setString(record, start == Start::WithCookie ? QStringLiteral("cookie") : QStringLiteral("errorMsg"),
                    QString());
    return record;
}

void setExtra(QString &record, const QString &channelSetting)
{
    // setObject writes {} for a text that is no object.
    LYResolveJson::instance()->setObject(record, QStringLiteral("extra"), channelSetting);
}

void setTexts(QString &record, const Success &s)
{
    LYResolveJson *json = LYResolveJson::instance();
    json->setString(record, QStringLiteral("rtmp"), s.rtmp);
    json->setString(record, QStringLiteral("code"), s.code);
    json->setString(record, QStringLiteral("roomUrl"), s.roomUrl);
    json->setString(record, QStringLiteral("iconUrl"), s.iconUrl);
    json->setString(record, QStringLiteral("uname"), s.uname);
    json->setString(record, QStringLiteral("cookie"), s.cookie);
}

QString channelChoice(const QString &roomName, const QString &rtmpType)
{
    // Names "a" and "b" give {"roomName":"a","rtmpType":"b"}; quotes inside a name are escaped by
    // QJsonDocument.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("roomName"), roomName}, {QStringLiteral("rtmpType"), rtmpType}})
            .toJson(QJsonDocument::Compact));
}

void setSuccess(QString &record, const Success &s)
{
    // "errorMsg" is left as it stands, so a message written earlier by setError() survives this
    // call.
    setTexts(record, s);
    setExtra(record, s.channelSetting);
    LYResolveJson *json = LYResolveJson::instance();
    if (s.withChannelChoice) {
        json->setString(record, QStringLiteral("roomName"), s.roomName);
        json->setString(record, QStringLiteral("rtmpType"), s.rtmpType);
    }
}

void setError(QString &record, const QString &message)
{
    LYResolveJson::instance()->setString(record, QStringLiteral("errorMsg"), message);
}

} // namespace LYLiveDataRecord
