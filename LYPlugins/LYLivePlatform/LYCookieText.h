#pragma once

#include <QMap>
#include <QString>

// The login cookie as the live start and the host use it: name=value pairs,
// each followed by ";", in ascending name order.
namespace LYCookieText {

// A cookie's "name=value" from its raw form (the part before the first ";").
// The value is everything after the first "=": Base64 values end in "=" and
// must stay whole. False when the pair holds no "=" (value then empty).
bool splitPair(const QString &rawForm, QString *name, QString *value);

// "a=1;b=2;" from the captured cookies, name order; empty for none.
QString join(const QMap<QString, QString> &cookies);

} // namespace LYCookieText
