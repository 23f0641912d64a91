#pragma once

#include <QString>
#include <QUrl>

// The anchor's account API at the lottery service, and the console's other
// addresses. services.ini [Addresses], no built-in values:
//   lottery.login    login service base (…/anchor-ajax-login)
//   lottery.api      lottery API base, its host label "lottery" (…/api/pln/…)
//   lottery.support  customer-service contact, opened only when http(s)
// The websocket address comes from LotteryServices (lottery.console,
// lottery.domain). An unset address gives an invalid URL and *error.
namespace AnchorAccountApi {

QString loginKey();
QString apiKey();
QString supportKey();

// The user name and password ride as percent-encoded query values.
QUrl loginUrl(const QString &mobile, const QString &password, QString *error = nullptr);
QUrl accountUrl(const QString &token, QString *error = nullptr);
QUrl unfinishedOrdersUrl(const QString &token, QString *error = nullptr);
// The session's websocket address for the current environment.
QUrl buildWsUrl(const QString &token, QString *error = nullptr);
// Invalid unless the setting is an http or https address.
QUrl supportUrl();

// Outside the production environment every "lottery" of the address becomes
// the environment's name, and https becomes http.
QString applyEnvToUrl(const QString &address);

// An address for the log: without its query (token, password).
QString loggable(const QUrl &url);

} // namespace AnchorAccountApi
