#pragma once

#include <QString>

namespace Rara {

// The chat server taken from a room description's "Servers" value: Base64
// of a JSON object whose "list" holds {"ip", "port"} entries. Only the first
// entry is used, and only as a bare host name or IP address with a port
// 1-65535; anything else (a path, a user part, a scheme, a port in the
// host) is refused, since the list arrives from outside.
class ZhanqiServerChoice
{
public:
    static ZhanqiServerChoice fromServers(const QString &servers);

    bool isValid() const { return m_error.isEmpty(); }
    // Empty host and port 0 when refused.
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    // Why it was refused, for the log; never echoes the value itself.
    QString error() const { return m_error; }

    // A bare host name or IP address literal.
    static bool isHost(const QString &text);

private:
    static ZhanqiServerChoice refused(const QString &why);

    QString m_host;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace Rara
