#include "ChushouWebAddress.h"

#include "LYDanMuRecord.h"
#include "LYPlatformAddress.h"

#include <QRegularExpression>
#include <QUrl>

namespace ChushouWebAddress {

namespace {

const QString kWeb = QStringLiteral("chushou.web");
const QString kChat = QStringLiteral("chushou.chat");
const QString kApi = QStringLiteral("chushou.api");

bool registerAll()
{
    return LYPlatformAddress::registerAll({
        {kWeb, "https://chushou.tv"},
        {kChat, ""},
        {kApi, ""},
    });
}

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

void registerAddresses()
{
    // Once per load of the plug-in; again would change nothing.
    static const bool registered = registerAll();
    Q_UNUSED(registered)
}

QString webKey()
{
    registerAddresses();
    return kWeb;
}

QString chatKey()
{
    registerAddresses();
    return kChat;
}

QString apiKey()
{
    registerAddresses();
    return kApi;
}

QString origin(const QString &key)
{
    registerAddresses();
    return LYPlatformAddress::webOrigin(key);
}

QString siteDomain()
{
    registerAddresses();
    return LYPlatformAddress::siteDomain(kWeb);
}

QString webUrl(const QString &path)
{
    const QString web = origin(kWeb);
    return web.isEmpty() ? QString() : web + path;
}

QString anchorPageUrl()
{
    return webUrl(QStringLiteral("/anchor/obs.htm"));
}

QString roomPagePrefix()
{
    return webUrl(QStringLiteral("/room/"));
}

QString roomIdOf(const QString &roomUrl)
{
    const QString prefix = roomPagePrefix();
    if (prefix.isEmpty())
        return QString();
    // The host is matched as written: its dots are no wildcards.
    const QRegularExpression pattern(QRegularExpression::escape(prefix) + QStringLiteral("(.+?)\\.htm"));
    return pattern.match(roomUrl).captured(1);
}

bool isPollable(const QString &roomId)
{
    bool ok = false;
    const qint64 id = roomId.toLongLong(&ok, 10);
    return ok && id > 0;
}

QString pollUrl(const QString &roomId, const QString &breakpoint)
{
    const QString chat = origin(kChat);
    if (chat.isEmpty())
        return QString();
    return chat + QStringLiteral("/chat/get.htm?&roomId=") + encoded(roomId) + QStringLiteral("&breakpoint=")
           + encoded(breakpoint) + QStringLiteral("&_=") + LYDanMuRecord::timeNow();
}

QString roomApiUrl(const QString &roomId)
{
    const QString api = origin(kApi);
    return api.isEmpty() ? QString() : api + QStringLiteral("/api/room/get.htm?roomId=") + encoded(roomId);
}

QString formBody(const QList<QPair<QString, QString>> &fields)
{
    QString body;
    for (const auto &field : fields) {
        if (!body.isEmpty())
            body += QLatin1Char('&');
        body += field.first + QLatin1Char('=') + encoded(field.second);
    }
    return body;
}

} // namespace ChushouWebAddress
