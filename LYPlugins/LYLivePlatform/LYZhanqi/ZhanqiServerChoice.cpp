#include "ZhanqiServerChoice.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace Rara {

ZhanqiServerChoice ZhanqiServerChoice::refused(const QString &why)
{
    ZhanqiServerChoice choice;
    choice.m_error = why;
    return choice;
}

bool ZhanqiServerChoice::isHost(const QString &text)
{
    if (text.isEmpty() || text.size() > 253)
        return false;
    // Letters, digits and dots only, so ':' and '%' never get here from a name.
    if (text.contains(QLatin1Char(':')) || text.contains(QLatin1Char('%'))) {
        QHostAddress address;
        return !text.contains(QLatin1Char('%')) && address.setAddress(text)
               && address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    static const QRegularExpression name(QStringLiteral(
        "^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return name.match(text).hasMatch();
}

ZhanqiServerChoice ZhanqiServerChoice::fromServers(const QString &servers)
{
    if (servers.isEmpty())
        return refused(QStringLiteral("the room description names no chat server"));
    const QByteArray base64 = servers.toLatin1();
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return refused(QStringLiteral("the chat server list is not Base64"));

    const QJsonDocument doc = QJsonDocument::fromJson(*decoded);
    if (!doc.isObject())
        return refused(QStringLiteral("the chat server list is not a JSON object"));
    const QJsonArray list = doc.object().value(QLatin1String("list")).toArray();
    if (list.isEmpty() || !list.at(0).isObject())
        return refused(QStringLiteral("the chat server list is empty"));

    const QJsonObject first = list.at(0).toObject();
    const QJsonValue ip = first.value(QLatin1String("ip"));
    if (!ip.isString() || !isHost(ip.toString()))
        return refused(QStringLiteral("the chat server's address is not a bare host name or IP address (%1 characters)")
                           .arg(ip.toString().size()));

    const QJsonValue portValue = first.value(QLatin1String("port"));
    bool wholeNumber = false;
    qint64 port = 0;
    if (portValue.isDouble()) {
        const double d = portValue.toDouble();
        wholeNumber = d >= 0 && d <= 65535 && d == double(qint64(d));
        port = wholeNumber ? qint64(d) : 0;
    } else if (portValue.isString()) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        wholeNumber = digits.match(portValue.toString()).hasMatch();
        port = portValue.toString().toLongLong();
    }
    if (!wholeNumber || port < 1 || port > 65535)
        return refused(QStringLiteral("the chat server's port is not a number from 1 to 65535"));

    ZhanqiServerChoice choice;
    choice.m_host = ip.toString();
    choice.m_port = quint16(port);
    return choice;
}

} // namespace Rara
