/*
 * Builds the console's request URLs from addresses set in the configuration. An API request goes
 * through apiUrl: base() reads and checks the setting, applyEnvToUrl adapts the address to the
 * environment, and the percent-encoded token is appended last. Where base() refuses a setting, the
 * caller gets an invalid QUrl and, if it passed a pointer, the reason in *error.
 */
#include "AnchorAccountApi.h"

#include "LotteryConfig.h"
#include "LotteryServices.h"
#include "LYServiceConfig.h"

#include <QUrlQuery>

namespace AnchorAccountApi {

namespace {

void registerKeys()
{
    // The static's initialiser runs once, on the first call, so the keys are registered before the
    // first read and not again. The call stands left of && so that one failed key does not skip
    // the others.
    static const bool registered = [] {
        bool all = true;
        for (const QString &key : {loginKey(), apiKey(), supportKey()})
            all = Rara::LYServiceConfig::registerAddress(key, QString()) && all;
        return all;
    }();
    Q_UNUSED(registered)
}

QString base(const QString &key, QString *error)
{
    registerKeys();
    const QUrl u = Rara::LYServiceConfig::url(key);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        if (error)
            *error = QStringLiteral("services.ini [Addresses] %1 is not set to an http(s) address").arg(key);
        return QString();
    }
    // A path is appended to this text, so a query or fragment would end up in the middle and a
    // trailing "/" would double: "host/x//?a=1" is cut to "host/x".
    QString text = u.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QUrl apiUrl(const QString &path, const QString &token, QString *error)
{
    const QString b = base(apiKey(), error);
    if (b.isEmpty())
        return QUrl();
    // The environment is applied before the token is added, so a token that happens to contain
    // "https" reaches the service unchanged.
    return QUrl(applyEnvToUrl(b + path + QStringLiteral("?token=")) + encoded(token), QUrl::StrictMode);
}

} // namespace

QString loginKey() { return QStringLiteral("lottery.login"); }
QString apiKey() { return QStringLiteral("lottery.api"); }
QString supportKey() { return QStringLiteral("lottery.support"); }

QUrl loginUrl(const QString &mobile, const QString &password, QString *error)
{
    const QString b = base(loginKey(), error);
    if (b.isEmpty())
        return QUrl();
    // Unlike apiUrl, this leaves the address as configured in every environment.
    return QUrl(b + QStringLiteral("/anchor-ajax-login?mobile=") + encoded(mobile) + QStringLiteral("&password=")
                    + encoded(password),
                QUrl::StrictMode);
}

QUrl accountUrl(const QString &token, QString *error)
{
    return apiUrl(QStringLiteral("/api/pln/account/pln"), token, error);
}

QUrl unfinishedOrdersUrl(const QString &token, QString *error)
{
    return apiUrl(QStringLiteral("/api/pln/lottery/unscraped"), token, error);
}

QUrl buildWsUrl(const QString &token, QString *error)
{
    return LotteryServices::lotteryEndpoint(LotteryProgram::Console, LotteryConfig::environment(), token, error);
}

QUrl supportUrl()
{
    registerKeys();
    const QUrl u = Rara::LYServiceConfig::url(supportKey());
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return u;
}

QString applyEnvToUrl(const QString &address)
{
    const QString env = LotteryConfig::environment();
    if (env == LotteryConfig::productionEnvironment())
        return address;
    QString out = address;
    out.replace(LotteryConfig::productionEnvironment(), env);
    out.replace(QStringLiteral("https"), QStringLiteral("http"));
    return out;
}

QString loggable(const QUrl &url)
{
    // User info goes too, as it can hold a password.
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

} // namespace AnchorAccountApi
