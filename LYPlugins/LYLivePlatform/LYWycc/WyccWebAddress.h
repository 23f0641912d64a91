#pragma once

#include <QString>

// Where the plug-in reaches CC: its services.ini addresses, each reached by
// the scheme it names. Every function here registers the keys first.
//
//   wycc.chat   chat websocket endpoint, ws or wss            (none)
//   wycc.login  login-identifier service (GET /login/)         (none)
//   wycc.web    web host: login page, account and room pages   https://cc.163.com
//
// [Limits] "wycc.heartbeatMs" replaces the chat page's 30 s heartbeat.
namespace WyccWebAddress {

void registerAddresses();

QString chatKey();
QString loginKey();
QString webKey();

// "ws(s)://host[:port]/"; empty when unset or not ws(s).
QString chatEndpoint();
// The identifier service's "/login/" address; empty when unset.
QString loginServiceUrl();
// origin of the web host + path; empty when unset.
QString webUrl(const QString &path);
// The registrable domain of the web host, the only one whose cookies the
// login takes.
QString siteDomain();

} // namespace WyccWebAddress
