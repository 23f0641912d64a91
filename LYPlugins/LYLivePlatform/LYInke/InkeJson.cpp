#include "InkeJson.h"

#include <cmath>

namespace InkeJson {

QString integerText(const QJsonValue &value)
{
    // 2^53: beyond it a double no longer holds every whole number.
    constexpr double kExactLimit = 9007199254740992.0;
    if (value.isDouble()) {
        const double d = value.toDouble();
        return std::isfinite(d) && std::fabs(d) < kExactLimit ? QString::number(qint64(d)) : QStringLiteral("-1");
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? QString::number(n) : QStringLiteral("-1");
    }
    return QStringLiteral("-1");
}

} // namespace InkeJson
