#pragma once

#include "LYChatServerAddress.h"

#include <QString>

namespace Rara {

// The chat server taken from a room description's "Servers" value: Base64
// of a JSON object whose "list" holds {"ip", "port"} entries. Only the first
// entry is used, and only as the framework's chat-server address rule
// allows it.
class ZhanqiServerChoice
{
public:
    static LYChatServerAddress fromServers(const QString &servers);
};

} // namespace Rara
