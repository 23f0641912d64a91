#pragma once

#include <QJsonValue>
#include <QString>

namespace Rara {

// A chat server's address as a platform's reply names it (a room
// description, an API answer, a page). The reply arrives from outside, so
// the address is taken only as a bare host name or IP address literal and a
// port 1-65535: a path, a user part, a scheme or a port inside the host is
// refused rather than handed to the connect.
class LYChatServerAddress
{
public:
    // host: a JSON string; port: a whole JSON number or a text of digits.
    static LYChatServerAddress from(const QJsonValue &host, const QJsonValue &port);
    // "host:port", as some replies give it.
    static LYChatServerAddress fromHostPort(const QString &hostAndPort);
    static LYChatServerAddress refused(const QString &why);

    bool isValid() const { return m_error.isEmpty(); }
    // Empty host and port 0 when refused.
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    // Why it was refused, for the log; never echoes the value itself.
    QString error() const { return m_error; }

    // A bare host name or IP address literal.
    static bool isHost(const QString &text);
    // The port 1-65535 the value names; 0 when it names none.
    static quint16 portOf(const QJsonValue &value);

private:
    QString m_host;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace Rara
