/*
 * Reads loosely typed JSON values as text, whole number or floating-point number, with an empty
 * text or zero in place of an error.
 */
#include "LYJsonText.h"

#include <cmath>

namespace LYJsonText {

namespace {
// 2^53: beyond it a double no longer holds every whole number.
constexpr double kExactLimit = 9007199254740992.0;
} // namespace

QString text(const QJsonValue &value, int significantDigits)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // 3.0 becomes "3", while 1.5 and infinity go to the general format below.
        if (std::floor(d) == d && std::fabs(d) < kExactLimit)
            return QString::number(qint64(d));
        return QString::number(d, 'g', significantDigits);
    }
    return QString();
}

qint64 integer(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Filters before the cast, which is undefined for values that qint64 cannot hold. Texts
        // skip this limit: "9007199254740993" is read exactly.
        if (!std::isfinite(d) || std::fabs(d) >= kExactLimit)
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

double number(const QJsonValue &value)
{
    bool ok = value.isDouble();
    // A value that is neither number nor string gives an empty text here, which fails to convert
    // and ends as 0.
    const double d = ok ? value.toDouble() : value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

} // namespace LYJsonText
