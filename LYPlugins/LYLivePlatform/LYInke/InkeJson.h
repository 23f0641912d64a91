#pragma once

#include <QJsonValue>
#include <QString>

// How the platform's JSON values are read wherever the plug-in reads them.
namespace InkeJson {

// A whole number's text from a number (truncated) or a text of digits; "-1"
// when it is neither, or beyond what a double holds exactly.
QString integerText(const QJsonValue &value);

} // namespace InkeJson
