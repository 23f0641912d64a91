#pragma once

#include "LYJsonText.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace Rara {

// One message of the chat server: a JSON object whose "type" names what it
// is and whose "data" carries the sender and the content.
class PandaMessage
{
public:
    PandaMessage() = default;
    explicit PandaMessage(const QJsonObject &object) : m_object(object) {}

    const QJsonObject &object() const { return m_object; }
    // "type" when it is a JSON string; a number there names no type we know.
    QString type() const
    {
        const QJsonValue value = m_object.value(QLatin1String("type"));
        return value.isString() ? value.toString() : QString();
    }
    // The member "data" (an empty object when missing or not an object).
    QJsonObject data() const { return m_object.value(QLatin1String("data")).toObject(); }

private:
    QJsonObject m_object;
};

} // namespace Rara
