#pragma once

#include "LYJsonView.h"

#include <QJsonObject>
#include <QString>

namespace Rara {

// One message of the chat server: the header's command id and the payload,
// a JSON object whose "cmdid" names what it is. A codec's message is a view
// of the frame's text, valid during the codec's call only.
class ZhanqiMessage
{
public:
    ZhanqiMessage() = default;
    ZhanqiMessage(quint16 command, const QJsonObject &object);
    ZhanqiMessage(quint16 command, const LYJsonMessage &payload);

    quint16 command() const { return m_command; }
    QJsonObject object() const { return m_payload.toObject(); }
    QString cmdid() const;
    // The member "data" (an empty object when missing or not an object).
    QJsonObject data() const { return object().value(QLatin1String("data")).toObject(); }
    const LYJsonMessage &payload() const { return m_payload; }

private:
    quint16 m_command = 0;
    LYJsonMessage m_payload;
};

} // namespace Rara
