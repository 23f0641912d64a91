/*
 * Turns the settings of services.ini into checked addresses for the lottery service, the business
 * server and the room hub. Each address is read through setting(), which registers the keys first
 * and reports an unusable value; the callers then check the scheme and build the rest of the URL.
 * Failure shows as an invalid URL or port 0, with the reason in *error when the caller passed one.
 */
#include "LotteryServices.h"

#include "LotteryConfig.h"
#include "LYServiceConfig.h"

#include <QUrlQuery>

namespace LotteryServices {

namespace {

bool registerAll()
{
    bool all = true;
    // The call stands left of &&, so one failed registration does not keep the remaining keys from
    // being registered.
    for (const QString &key : {consoleKey(), centreKey(), domainKey(), businessKey(), hubKey()})
        all = Rara::LYServiceConfig::registerAddress(key, QString()) && all;
    return all;
}

void registerKeys()
{
    // A function-local static runs registerAll() once, on the first address asked for.
    static const bool registered = registerAll();
    Q_UNUSED(registered)
}

QUrl setting(const QString &key, int port, QString *error)
{
    registerKeys();
    const QUrl u = Rara::LYServiceConfig::url(key, port);
    if (!u.isValid() && error)
        *error = QStringLiteral("services.ini [Addresses] %1 is not set to a usable address").arg(key);
    return u;
}

} // namespace

QString consoleKey() { return QStringLiteral("lottery.console"); }
QString centreKey() { return QStringLiteral("lottery.centre"); }
QString domainKey() { return QStringLiteral("lottery.domain"); }
QString businessKey() { return QStringLiteral("ilive.business"); }
QString hubKey() { return QStringLiteral("ilive.hub"); }

QUrl lotteryEndpoint(LotteryProgram program, const QString &env, const QString &token, QString *error)
{
    // Production has a separate key for each program; every other environment shares the domain
    // key, whatever the program.
    const bool production = env.isEmpty() || env == LotteryConfig::productionEnvironment();
    const QString key = production ? (program == LotteryProgram::Console ? consoleKey() : centreKey()) : domainKey();
    QUrl u = setting(key, kLotteryPort, error);
    if (!u.isValid())
        return QUrl();
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("ws") && scheme != QLatin1String("wss")) {
        if (error)
            *error = QStringLiteral("services.ini [Addresses] %1 is no ws:// or wss:// address").arg(key);
        return QUrl();
    }
    // Only the host changes: environment "test" on host "base.host" gives "test.base.host", with
    // scheme and port kept.
    if (!production)
        u.setHost(env + QLatin1Char('.') + u.host());
    // Checked a second time because setHost() makes the URL invalid when the environment name has
    // characters a host cannot have.
    if (!u.isValid()) {
        if (error)
            *error = QStringLiteral("the environment name does not make a host name");
        return QUrl();
    }
    // Path, user info and fragment of the setting are dropped; only scheme, host and port go into
    // the endpoint.
    u.setPath(QStringLiteral("/"));
    u.setUserInfo(QString());
    u.setFragment(QString());
    QUrlQuery q;
    // Encoded for the query; a plain token passes unchanged.
    q.setQueryItems({{QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token))}});
    // StrictMode takes the query as already encoded, so a token "a&b", turned into "a%26b" above,
    // stays one value.
    u.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return u;
}

QString loggable(const QUrl &url)
{
    // The query holds the token, so it must not reach a log.
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

QUrl businessUrl(const QString &svc, const QString &cmd, QString *error)
{
    QUrl u = setting(businessKey(), kBusinessPort, error);
    if (!u.isValid())
        return QUrl();
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        if (error)
            *error = QStringLiteral("services.ini [Addresses] %1 is no http(s) address").arg(businessKey());
        return QUrl();
    }
    QUrlQuery q;
    q.setQueryItems({{QStringLiteral("svc"), svc}, {QStringLiteral("cmd"), cmd}});
    // Replaces any query in the setting but keeps its path, unlike lotteryEndpoint().
    u.setQuery(q);
    return u;
}

quint16 hubPort(QString *error)
{
    // With -1 there is no default port, so a setting without one is caught by the port check
    // below.
    const QUrl u = setting(hubKey(), -1, error);
    if (!u.isValid())
        return 0;
    const QString host = u.host().toLower();
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
    if (u.scheme().toLower() != QLatin1String("tcp") || !loopback || u.port() <= 0) {
        if (error)
            *error = QStringLiteral("services.ini [Addresses] %1 is no tcp://127.0.0.1:<port> address").arg(hubKey());
        return 0;
    }
    // QUrl accepts no port above 65535, so the cast loses nothing.
    return quint16(u.port());
}

QString appId()
{
    return Rara::LYServiceConfig::text(QStringLiteral("ILive"), QStringLiteral("appId"));
}

QString accountType()
{
    return Rara::LYServiceConfig::text(QStringLiteral("ILive"), QStringLiteral("accountType"));
}

} // namespace LotteryServices
