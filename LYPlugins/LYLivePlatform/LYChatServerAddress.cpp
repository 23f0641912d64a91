/*
 * A host and a port taken from server answers are checked and become either a complete address or
 * a refused one that carries only a reason. fromHostPort splits its text and passes the parts to
 * from, so both entry points apply the same rules. The fields are filled only after both checks
 * pass. Refusals over the host give its length, not its text.
 */
#include "LYChatServerAddress.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace Rara {

LYChatServerAddress LYChatServerAddress::refused(const QString &why)
{
    LYChatServerAddress address;
    address.m_error = why;
    return address;
}

bool LYChatServerAddress::isHost(const QString &text)
{
    // 253 characters is the longest a DNS name can be in text form.
    if (text.isEmpty() || text.size() > 253)
        return false;
    // Letters, digits and dots only, so ':' and '%' never get here from a name.
    if (text.contains(QLatin1Char(':')) || text.contains(QLatin1Char('%'))) {
        QHostAddress address;
        // Text with a colon must parse as an IPv6 address. One with a scope, such as
        // "fe80::1%eth0", is refused.
        return !text.contains(QLatin1Char('%')) && address.setAddress(text)
               && address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    // Each label has 1 to 63 characters (1 + 61 + 1) and neither starts nor ends with a hyphen.
    // Dotted IPv4 addresses match this pattern as well.
    static const QRegularExpression name(QStringLiteral(
        "^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return name.match(text).hasMatch();
}

quint16 LYChatServerAddress::portOf(const QJsonValue &value)
{
    qint64 port = 0;
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The range is tested before the cast, so the conversion to qint64 stays defined. A
        // fraction such as 2243.5 fails the last test and leaves the port at 0.
        if (d >= 0 && d <= 65535 && d == double(qint64(d)))
            port = qint64(d);
    } else if (value.isString()) {
        // Five digits at most keep toLongLong from overflowing. "70000" matches here and is turned
        // down by the range test at the end.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        if (digits.match(value.toString()).hasMatch())
            port = value.toString().toLongLong();
    }
    // 0 is never a valid port here, so it serves as the "no port" answer that from tests for.
    return port >= 1 && port <= 65535 ? quint16(port) : 0;
}

LYChatServerAddress LYChatServerAddress::from(const QJsonValue &host, const QJsonValue &port)
{
    if (!host.isString() || !isHost(host.toString()))
        return refused(QStringLiteral("the chat server's address is not a bare host name or IP address (%1 characters)")
                           .arg(host.toString().size()));
    const quint16 number = portOf(port);
    if (number == 0)
        return refused(QStringLiteral("the chat server's port is not a number from 1 to 65535"));
    LYChatServerAddress address;
    address.m_host = host.toString();
    address.m_port = number;
    return address;
}

LYChatServerAddress LYChatServerAddress::fromHostPort(const QString &hostAndPort)
{
    // The last colon: an IPv6 literal has colons of its own, but then it
    // must be bracketed to carry a port.
    const int colon = hostAndPort.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return refused(QStringLiteral("the chat server's address names no port"));
    QString host = hostAndPort.left(colon);
    // "[::1]:2243" splits at index 5, and the brackets come off to leave "::1". Without brackets,
    // "::1:2243" leaves a host with colons and is refused, since its last group could belong to
    // the address.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return refused(QStringLiteral("the chat server's address is not a bare host name or IP address (%1 characters)")
                           .arg(host.size()));
    // The port is passed as text, so portOf applies its digits rule; "host:" gives an empty port
    // and is refused.
    return from(QJsonValue(host), QJsonValue(hostAndPort.mid(colon + 1)));
}

} // namespace Rara
