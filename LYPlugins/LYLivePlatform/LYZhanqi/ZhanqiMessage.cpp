/*
 * Holds a command id beside a JSON payload and reads "cmdid" through a visitor, so one lookup
 * serves whichever object form the payload has.
 */
#include "ZhanqiMessage.h"

namespace Rara {

ZhanqiMessage::ZhanqiMessage(quint16 command, const QJsonObject &object)
    : m_command(command)
    , m_payload(object)
{
}

ZhanqiMessage::ZhanqiMessage(quint16 command, const LYJsonMessage &payload)
    : m_command(command)
    , m_payload(payload)
{
}

QString ZhanqiMessage::cmdid() const
{
    QString cmdid;
    m_payload.visit([&cmdid](const auto &object) { cmdid = LYJsonText::text(object.value(QLatin1String("cmdid"))); });
    return cmdid;
}

} // namespace Rara
