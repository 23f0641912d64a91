#include "ZhanqiMessage.h"

namespace Rara {

ZhanqiMessage::ZhanqiMessage(quint16 command, const QJsonObject &object)
    : m_command(command)
    , m_object(object)
{
}

} // namespace Rara
