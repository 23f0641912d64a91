#pragma once

#include <QString>

// Where the plug-in reaches Huomao: its services.ini addresses, each reached
// by the scheme it names. The keys and their defaults belong to this
// plug-in; every function here registers them before it reads one.
//
//   huomao.web     web host: login page, room settings, room pages   https://www.huomao.com
//   huomao.api     channel API: channel id and room figures          (none)
//   huomao.ingest  RTMP ingest host of the push address              (none)
namespace HuomaoWebAddress {

void registerAddresses();

QString webKey();
QString apiKey();
QString ingestKey();

// "scheme://host[:port]" of an http(s) setting; empty when it is empty or
// names another scheme.
QString origin(const QString &key);
// origin(key) + path (+ "?" + query); empty when origin(key) is. The path
// and query must be encoded already (LYPlatformAddress::param).
QString url(const QString &key, const QString &path, const QString &query = QString());

// The web root "scheme://host[:port]/"; empty when unset.
QString webRoot();
// The registrable domain of the web host: the only one whose cookies the
// login takes and to which the login cookie is sent.
QString siteDomain();
// The room-settings page "<web>/myroom/roominfo"; empty when unset.
QString roomSettingsUrl();
// The push address "<ingest>/live" (rtmp or rtmps); empty when unset.
QString pushAddress();

} // namespace HuomaoWebAddress
