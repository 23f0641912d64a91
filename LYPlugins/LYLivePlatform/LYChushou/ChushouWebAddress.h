#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Where the plug-in reaches Chushou: its services.ini addresses, each reached
// by the scheme it names. The keys and their defaults belong to this
// plug-in; every function here registers them before it reads one, and so
// does the interface object.
//
//   chushou.web   web host: home page (login), anchor page, offline and
//                 online requests, room pages            https://chushou.tv
//   chushou.chat  chat host: the chat polls               (none)
//   chushou.api   API host: room figures                  (none)
//
// Only the scheme, host and port of a setting count; the paths are fixed.
namespace ChushouWebAddress {

void registerAddresses();

QString webKey();
QString chatKey();
QString apiKey();

// "scheme://host[:port]" of an http(s) setting; empty when the setting is
// empty or names another scheme.
QString origin(const QString &key);

// The registrable domain of the web host: the platform's own site, where
// login cookies are taken. Empty when no web host is set.
QString siteDomain();

// The anchor page with the push data and the category tabs; empty without a
// web host.
QString anchorPageUrl();
// <web host>/room/; empty without a web host.
QString roomPagePrefix();
// The room id of a room page address, <web host>/room/<id>.htm: the shortest
// text between the two (the web host taken literally); empty when the
// address is no room page of the web host.
QString roomIdOf(const QString &roomUrl);
// A room id that the chat host is asked about: a positive decimal number.
bool isPollable(const QString &roomId);

// <chat host>/chat/get.htm?&roomId=<id>&breakpoint=<cursor>&_=<seconds>,
// the values percent-encoded; empty without a chat host.
QString pollUrl(const QString &roomId, const QString &breakpoint);
// <API host>/api/room/get.htm?roomId=<id>; empty without an API host.
QString roomApiUrl(const QString &roomId);
// <web host><path>; empty without a web host.
QString webUrl(const QString &path);

// "name=value&..." with every value percent-encoded.
QString formBody(const QList<QPair<QString, QString>> &fields);

} // namespace ChushouWebAddress
