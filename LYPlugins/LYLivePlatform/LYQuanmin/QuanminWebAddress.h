#pragma once

#include <QString>
#include <QUrl>

// Where the plug-in reaches Quanmin: its services.ini addresses, each reached
// by the scheme it names. The keys and their defaults belong to this
// plug-in; every function here registers them before it reads one, and so
// does the interface object.
//
//   quanmin.web       web host (login page, web API, room pages)  https://www.quanmin.tv
//   quanmin.mobile    mobile web host (room look-up)              (none)
//   quanmin.chat      chat server, port 9098 unless named         (none)
//   quanmin.avatar    avatar image host of VIP entries            (none)
//   quanmin.portrait  portrait image host of the anchor           (none)
//
// [Limits] "quanmin.watchdogMs" replaces the chat watchdog's 90 s period.
namespace QuanminWebAddress {

constexpr int kChatPort = 9098;

void registerAddresses();

// The web host's key, registered; the login dialog builds its page on it.
QString webKey();

// "scheme://host[:port]" of a setting; empty when it is empty or not an
// http(s) address.
QString webOrigin();
QString mobileOrigin();
QString avatarOrigin();
QString portraitOrigin();

// The web host as "host[:port]", without a scheme: the form room addresses
// take in the live-start record. Empty when the web host is not configured.
QString webHostName();

// The registrable domain of the web host: the platform's own site, the
// only one whose cookies the login takes and that is sent the login cookie.
QString siteDomain();

// The chat server as set, kChatPort when it names none; invalid when none is.
QUrl chatServer();

} // namespace QuanminWebAddress
