#pragma once

#include <QJsonValue>
#include <QString>

// Platforms send ids, levels, counts and prices as JSON numbers in one
// message and as texts in the next; these read either the same way. Fields
// that name a message's type are compared exactly instead, so a number
// there never passes for its text.
namespace LYJsonText {

// Strings as they stand; whole numbers in decimal (up to 2^53, where a
// double still holds every whole number); other numbers in the general
// format with significantDigits digits; anything else is empty.
QString text(const QJsonValue &value, int significantDigits = 6);

// A whole number from a number (truncated) or a decimal text (blanks
// around it allowed); anything else, and numbers beyond 2^53, give 0.
qint64 integer(const QJsonValue &value);

} // namespace LYJsonText
