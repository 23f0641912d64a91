#pragma once

#include <QString>

// Where the plug-in reaches Huya: its services.ini addresses, each reached
// by the scheme it names. The keys and their defaults belong to this
// plug-in; every function here registers them before it reads one.
//
//   huya.chat        chat websocket endpoint, ws or wss      (none)
//   huya.web         web root: login page, room addresses    https://www.huya.com
//   huya.userinfo    user-information host (avatar)          (none)
//   huya.usercentre  user-centre host: push address, channel (none)
//
// [Limits] "huya.heartbeatMs" replaces the chat page's 15 s heartbeat and
// "huya.connectTimeoutMs" its 10 s wait for a connection to open.
namespace HuyaWebAddress {

void registerAddresses();

QString chatKey();
QString webKey();
QString userInfoKey();
QString userCentreKey();

// "scheme://host[:port]" of an http(s) setting; empty when it is empty or
// names another scheme.
QString origin(const QString &key);
// origin(key) + path (+ "?" + query); empty when origin(key) is. The path
// and query must be encoded already.
QString url(const QString &key, const QString &path, const QString &query = QString());
// "name=<value percent-encoded as UTF-8>".
QString param(const QString &name, const QString &value);

// The chat endpoint "ws(s)://host[:port]/"; empty when unset or not ws(s).
QString chatEndpoint();

// The web root "scheme://host[:port]/"; empty when unset.
QString webRoot();
// The registrable domain of the web root: the only one whose cookies the
// login takes and to which the login cookie is sent.
QString siteDomain();

} // namespace HuyaWebAddress
