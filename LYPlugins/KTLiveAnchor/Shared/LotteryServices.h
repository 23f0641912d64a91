#pragma once

#include "LotteryProgram.h"

#include <QString>
#include <QUrl>

// The outside parties of both lottery programs, all settings of services.ini
// with no built-in value:
//   [Addresses] lottery.console   websocket base of the console's production service
//               lottery.centre    websocket base of the draw centres' production service
//               lottery.domain    base whose host every other environment is a sub-domain of
//               ilive.business    the room service's business server (path /index.php)
//               ilive.hub         the room hub's loopback address, tcp://127.0.0.1:<port>
//   [ILive]     appId, accountType
// A base names its scheme; the protocol's port is added only when it names none.
namespace LotteryServices {

constexpr int kLotteryPort = 9001;
constexpr int kBusinessPort = 8080;

QString consoleKey();
QString centreKey();
QString domainKey();
QString businessKey();
QString hubKey();

// The websocket address for env with the token as the service's "token"
// query value; an invalid URL and *error set when the setting it needs is
// empty or unusable.
QUrl lotteryEndpoint(LotteryProgram program, const QString &env, const QString &token, QString *error = nullptr);
// The same address without its query, for logs.
QString loggable(const QUrl &url);

// The business server's address with "svc" and "cmd"; invalid when unset.
QUrl businessUrl(const QString &svc, const QString &cmd, QString *error = nullptr);

// The port of the room hub's loopback address; 0 and *error set when the
// setting is empty, names no port, or is no tcp:// address of this machine.
quint16 hubPort(QString *error = nullptr);

QString appId();
QString accountType();

} // namespace LotteryServices
