/*
 * Builds the plug-in's request addresses from three configurable hosts and fixed paths. The keys
 * and URLs come from one shared table, so a host's setting is resolved in one place. A builder
 * whose host is unset gives an empty string, which callers must expect.
 */
#include "ChushouWebAddress.h"

#include "LYDanMuRecord.h"
#include "LYPlatformAddress.h"

#include <QRegularExpression>
#include <QStringList>

namespace ChushouWebAddress {

namespace {

const char kWeb[] = "chushou.web";
const char kChat[] = "chushou.chat";
const char kApi[] = "chushou.api";

// The chat and API hosts have no default, so pollUrl() and roomApiUrl() stay empty until
// services.ini names them.
const LYPlatformAddress::Table addresses{
    {kWeb, "https://chushou.tv"},
    {kChat, ""},
    {kApi, ""},
};

} // namespace

void registerAddresses() { addresses.registerAll(); }

QString webKey() { return addresses.key(kWeb); }
QString chatKey() { return addresses.key(kChat); }
QString apiKey() { return addresses.key(kApi); }

QString origin(const QString &key) { return addresses.origin(key); }
QString siteDomain() { return addresses.siteDomain(kWeb); }
QString webUrl(const QString &path) { return addresses.url(kWeb, path); }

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
    // An empty prefix would leave a bare (.+?)\.htm, which also matches addresses of other sites.
    if (prefix.isEmpty())
        return QString();
    // The host is matched as written: its dots are no wildcards.
    const QRegularExpression pattern(QRegularExpression::escape(prefix) + QStringLiteral("(.+?)\\.htm"));
    // The lazy group stops at the first ".htm": "/room/12.htm?from=a.htm" behind the web host
    // gives "12". Without a match the capture is empty.
    return pattern.match(roomUrl).captured(1);
}

bool isPollable(const QString &roomId)
{
    bool ok = false;
    const qint64 id = roomId.toLongLong(&ok, 10);
    // Empty text, letters and values beyond 64 bits clear ok; "0" and "-5" parse but fail the sign
    // test.
    return ok && id > 0;
}

QString pollUrl(const QString &roomId, const QString &breakpoint)
{
    using LYPlatformAddress::encoded;
    return addresses.url(kChat, QStringLiteral("/chat/get.htm"),
                         QStringLiteral("&roomId=") + encoded(roomId) + QStringLiteral("&breakpoint=")
                             + encoded(breakpoint) + QStringLiteral("&_=") + LYDanMuRecord::timeNow());
}

QString roomApiUrl(const QString &roomId)
{
    return addresses.url(kApi, QStringLiteral("/api/room/get.htm"),
                         LYPlatformAddress::param(QStringLiteral("roomId"), roomId));
}

QString formBody(const QList<QPair<QString, QString>> &fields)
{
    QStringList body;
    for (const auto &field : fields)
        body << LYPlatformAddress::param(field.first, field.second);
    return body.join(QLatin1Char('&'));
}

} // namespace ChushouWebAddress
