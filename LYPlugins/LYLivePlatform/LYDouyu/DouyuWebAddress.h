#pragma once

#include <QString>
#include <QUrl>

// Where the plug-in reaches Douyu: its services.ini addresses, reached by the
// scheme they name. The keys and their defaults belong to this plug-in; every
// function here registers them before it reads one, and so does the
// interface object, so any code of the plug-in that reads a key after either
// sees its default.
//
//   douyu.api       open room API           https://open.douyucdn.cn
//   douyu.avatar    avatar image host       (none)
//   douyu.chat      chat server             (none)
//   douyu.passport  passport (web login)    https://passport.douyu.com
//   douyu.web       web host                https://www.douyu.com
namespace DouyuWebAddress {

// Registers the keys above with their defaults; cheap after the first call.
void registerAddresses();

// The passport's key, registered; the login dialog builds its page on it.
QString passportKey();

// "scheme://host[:port]" of the web host; empty when it is not configured.
QString webBase();

// The avatar image host as set; invalid when none is.
QUrl avatarHost();

// The chat server as set, defaultPort when it names none; invalid when none is.
QUrl chatServer(int defaultPort);

// The open room API's answer for one room: <api host>/api/RoomApi/room/<id>,
// the id percent-encoded; empty when the API host is not configured or the
// id is a dot segment ("." or "..").
QString roomApiUrl(const QString &roomId);

} // namespace DouyuWebAddress
