#pragma once

#include <QString>

// Where the plug-in reaches Panda: its services.ini addresses, each reached
// by the scheme it names (https by default). The keys and their defaults
// belong to this plug-in; every function here registers them before it reads
// one, and so does the interface object.
//
//   panda.web       web host: chat room, user, live start, channel, login page
//                                                   https://www.panda.tv
//   panda.chatinfo  chat-info host: chat credentials and server   (none)
//   panda.mobile    mobile API host: room figures   (none)
//   panda.site      site root of room addresses     https://www.panda.tv
//   panda.image     image host of the bamboo gift   (none)
//   panda.ingest    RTMP ingest host of the default push base (none)
namespace PandaWebAddress {

// Registers the keys above with their defaults; cheap after the first call.
void registerAddresses();

// Registered key names.
QString webKey();
QString chatInfoKey();
QString mobileKey();

// "scheme://host[:port]" of an http(s) address; empty when the setting is
// empty or names another scheme.
QString origin(const QString &key);
// origin(key) + path + "?" + query (when given); empty when origin(key) is.
// The path and query must be encoded already.
QString url(const QString &key, const QString &path, const QString &query = QString());
// "name=<value percent-encoded>".
QString param(const QString &name, const QString &value);

// The registrable domain of the web host: the platform's own site, where
// login cookies are taken and sent. Empty when no web host is set.
QString siteDomain();

// <site root>/<room id>; empty when no site root is set.
QString roomUrl(const QString &roomId);
// <ingest host>/live_panda/, the push base when the live start names none;
// empty when no ingest host is set.
QString defaultPushBase();
// The bamboo gift's picture on the image host; empty when none is set.
QString bambooIcon();

// Whole milliseconds from 1970-01-01 08:00:00 local time to now.
QString millisecondStamp();

} // namespace PandaWebAddress
