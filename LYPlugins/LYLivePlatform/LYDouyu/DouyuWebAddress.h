#pragma once

#include <QString>

// Where the plug-in reaches Douyu's web host ("douyu.web") and open room API
// ("douyu.api"): both are services.ini addresses, reached by the scheme they
// name.
namespace DouyuWebAddress {

// "scheme://host[:port]" of the web host; empty when it is not configured.
QString webBase();

// The open room API's answer for one room: <api host>/api/RoomApi/room/<id>,
// the id percent-encoded; empty when the API host is not configured or the
// id is a dot segment ("." or "..").
QString roomApiUrl(const QString &roomId);

} // namespace DouyuWebAddress
