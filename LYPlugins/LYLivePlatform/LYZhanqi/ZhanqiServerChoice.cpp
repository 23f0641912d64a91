/*
 * Decodes the server list in stages, from Base64 to JSON to its first entry, and refuses with a
 * reason of its own at each stage that fails. The address itself is judged by
 * LYChatServerAddress::from.
 */
#include "ZhanqiServerChoice.h"

#include "LYJsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Rara {

LYChatServerAddress ZhanqiServerChoice::fromServers(const QString &servers)
{
    if (servers.isEmpty())
        return LYChatServerAddress::refused(QStringLiteral("the room description names no chat server"));
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(servers.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return LYChatServerAddress::refused(QStringLiteral("the chat server list is not Base64"));

    const QJsonDocument doc = LYJsonText::read(*decoded);
    if (!doc.isObject())
        return LYChatServerAddress::refused(QStringLiteral("the chat server list is not a JSON object"));
    const QJsonArray list = doc.object().value(QLatin1String("list")).toArray();
    // A missing "list" reads as an empty array and ends here too. Later entries are not tried when
    // the first is not an object.
    if (list.isEmpty() || !list.at(0).isObject())
        return LYChatServerAddress::refused(QStringLiteral("the chat server list is empty"));

    const QJsonObject first = list.at(0).toObject();
    return LYChatServerAddress::from(first.value(QLatin1String("ip")), first.value(QLatin1String("port")));
}

} // namespace Rara
