#pragma once

#include "LYJsonText.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace Rara {

// One message of the chat server: the header's command id and the payload,
// a JSON object whose "cmdid" names what it is.
class ZhanqiMessage
{
public:
    ZhanqiMessage() = default;
    ZhanqiMessage(quint16 command, const QJsonObject &object);

    quint16 command() const { return m_command; }
    const QJsonObject &object() const { return m_object; }
    QString cmdid() const { return LYJsonText::text(m_object.value(QLatin1String("cmdid"))); }
    // The member "data" (an empty object when missing or not an object).
    QJsonObject data() const { return m_object.value(QLatin1String("data")).toObject(); }

private:
    quint16 m_command = 0;
    QJsonObject m_object;
};

} // namespace Rara
