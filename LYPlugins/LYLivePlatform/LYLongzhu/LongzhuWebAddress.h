#pragma once

#include <QString>

// Where the plug-in reaches Longzhu: its services.ini addresses, each reached
// by the scheme it names (https when a default is given). The keys and
// their defaults belong to this plug-in; every function here registers them
// before it reads one, and so does the interface object.
//
//   longzhu.web      web host: the login dialog's home page   https://www.longzhu.com
//   longzhu.items    gift-items host the chat calls on first   (none)
//   longzhu.chat     chat-polling host                         (none)
//   longzhu.user     user API host: the anchor and the room    (none)
//   longzhu.room     room-page host of live-start room addresses (none)
//   longzhu.anchor   anchor-settings host: stream key, title, category (none)
//   longzhu.roomapi  room API host: room figures               (none)
namespace LongzhuWebAddress {

void registerAddresses();

// Registered key names.
QString webKey();
QString itemsKey();
QString chatKey();
QString userKey();
QString roomKey();
QString anchorKey();
QString roomApiKey();

// "scheme://host[:port]" of an http(s) setting; empty when the setting is
// empty or names another scheme.
QString origin(const QString &key);
// origin(key) + path (encoded already); empty when origin(key) is.
QString url(const QString &key, const QString &path);
// A value for a path segment or a query: percent-encoded.
QString encode(const QString &value);

// The registrable domain of the web host: the platform's own site, the only
// one whose cookies the login takes.
QString siteDomain();

// <room-page host>/<domain>; empty without a room-page host.
QString roomUrl(const QString &domain);
// <anchor-settings host>/<room>/Play/Live; empty without that host.
QString settingsUrl(const QString &room);

// The room id in a room page: the first of "RoomId":<id>,"Domain",
// roomId=<id>&env and window.__ROOMID = '<id>'; that yields one; empty when
// none does.
QString roomIdOf(const QString &page);
// A room id the chat can be polled with: a decimal number above 0.
bool isUsableRoomId(const QString &roomId);

} // namespace LongzhuWebAddress
