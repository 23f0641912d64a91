#include "ZhanqiMessage.h"

#include <cmath>

namespace Rara {

ZhanqiMessage::ZhanqiMessage(quint16 command, const QJsonObject &object)
    : m_command(command)
    , m_object(object)
{
}

QString ZhanqiMessage::text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // 2^53: beyond it a double no longer holds every whole number.
        if (std::floor(d) == d && std::fabs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 6);
    }
    return QString();
}

qint64 ZhanqiMessage::integer(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::fabs(d) >= 9007199254740992.0)
            return 0;
        return qint64(d);
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

} // namespace Rara
