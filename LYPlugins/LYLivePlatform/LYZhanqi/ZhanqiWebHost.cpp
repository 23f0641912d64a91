#include "ZhanqiWebHost.h"

#include "LYJsonText.h"
#include "LYServiceConfig.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>


void ZhanqiWebHost::registerAddresses()
{
    // Once per load of the plug-in; again would change nothing.
    static const bool registered =
        Rara::LYServiceConfig::registerAddress(QStringLiteral("zhanqi.web"), QStringLiteral("https://www.zhanqi.tv"));
    Q_UNUSED(registered)
}

QString ZhanqiWebHost::settingKey()
{
    registerAddresses();
    return QStringLiteral("zhanqi.web");
}

QString ZhanqiWebHost::origin()
{
    const QUrl u = Rara::LYServiceConfig::url(settingKey());
    if (!u.isValid())
        return QString();
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QString();
    QUrl o;
    o.setScheme(scheme);
    o.setHost(u.host());
    o.setPort(u.port());
    return o.toString(QUrl::FullyEncoded);
}

QString ZhanqiWebHost::url(const QString &path, const QString &query)
{
    const QString base = origin();
    if (base.isEmpty())
        return QString();
    return query.isEmpty() ? base + path : base + path + QLatin1Char('?') + query;
}

QString ZhanqiWebHost::text(const QJsonObject &object, const QString &key)
{
    return LYJsonText::text(object.value(key), 15);
}

QJsonObject ZhanqiWebHost::data(const QString &answer)
{
    return QJsonDocument::fromJson(answer.toUtf8()).object().value(QStringLiteral("data")).toObject();
}
