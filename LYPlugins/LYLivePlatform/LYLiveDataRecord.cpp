#include "LYLiveDataRecord.h"

#include "LYResolveJson.h"

namespace LYLiveDataRecord {

QString initial(Start start)
{
    LYResolveJson *json = LYResolveJson::instance();
    QString record;
    for (const char *key : {"rtmp", "code", "roomUrl", "iconUrl", "uname"})
        json->setString(record, QString::fromLatin1(key), QString());
    json->setString(record, start == Start::WithCookie ? QStringLiteral("cookie") : QStringLiteral("errorMsg"),
                    QString());
    return record;
}

void setExtra(QString &record, const QString &channelSetting)
{
    // setObject writes {} for a text that is no object.
    LYResolveJson::instance()->setObject(record, QStringLiteral("extra"), channelSetting);
}

void setSuccess(QString &record, const Success &s)
{
    LYResolveJson *json = LYResolveJson::instance();
    json->setString(record, QStringLiteral("rtmp"), s.rtmp);
    json->setString(record, QStringLiteral("code"), s.code);
    json->setString(record, QStringLiteral("roomUrl"), s.roomUrl);
    json->setString(record, QStringLiteral("iconUrl"), s.iconUrl);
    json->setString(record, QStringLiteral("uname"), s.uname);
    json->setString(record, QStringLiteral("cookie"), s.cookie);
    setExtra(record, s.channelSetting);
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
