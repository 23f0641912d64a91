#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace Rara {

// One element of a chat frame's "ms" list: a JSON object whose "tp" names
// what it is, with the sender under "from". The sender's user id is not in
// the element but at the top of the frame's payload, so it travels along.
class InkeMessage
{
public:
    InkeMessage() = default;
    InkeMessage(const QJsonObject &object, const QJsonValue &userId) : m_object(object), m_userId(userId) {}

    const QJsonObject &object() const { return m_object; }
    // The payload's top-level "userid" (undefined when it has none).
    const QJsonValue &userId() const { return m_userId; }
    // "tp" when it is a JSON string; anything else names no type.
    QString type() const
    {
        const QJsonValue value = m_object.value(QLatin1String("tp"));
        return value.isString() ? value.toString() : QString();
    }

private:
    QJsonObject m_object;
    QJsonValue m_userId;
};

} // namespace Rara
