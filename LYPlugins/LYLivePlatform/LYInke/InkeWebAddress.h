#pragma once

#include <QString>

// Where the plug-in reaches Inke: its services.ini addresses, each reached by
// the scheme it names (https by default), and its timings. The keys and their
// defaults belong to this plug-in; every function here registers them before
// it reads one, and so does the interface object.
//
//   inke.web      web host: the login page /live_flow.html, room addresses
//                                                   https://www.inke.cn
//   inke.webapi   web API host: the room share /web/live_share_pc (chat
//                 server, room figures)             (none)
//   inke.openapi  open API host: live status, live stop, push stream, title
//                                                   (none)
//   inke.pay      payment host: platform login, nickname and avatar (none)
//
// [Limits] "inke.heartbeatMs" (10000), "inke.connectWaitMs" (1000),
// "inke.liveStopWaitMs" (6000) and "inke.pushRetryWaitMs" (1000) replace the
// chat heartbeat, the chat connect wait, the wait after stopping a broadcast
// still open and the wait before asking again for the push stream.
namespace InkeWebAddress {

// Registers the keys above with their defaults; cheap after the first call.
void registerAddresses();

QString webKey();
QString webApiKey();
QString openApiKey();
QString payKey();

// "scheme://host[:port]" of an http(s) address; empty when the setting is
// empty or names another scheme.
QString origin(const QString &key);
// origin(key) + path + "?" + query (when given); empty when origin(key) is.
// The path and query must be encoded already.
QString url(const QString &key, const QString &path, const QString &query = QString());
// "name=<value percent-encoded>".
QString param(const QString &name, const QString &value);

// The registrable domain of the web host: the platform's own site, where
// login cookies are taken. Empty when no web host is set.
QString siteDomain();
// <web host>/live.html?uid=<uid>&id=<stream name>, the room address the chat
// receiver takes; empty when no web host is set.
QString roomUrl(const QString &uid, const QString &streamName);

// A [Limits] timing in milliseconds, or fallback.
int timing(const char *key, int fallback);

} // namespace InkeWebAddress
