#pragma once

#include <QByteArray>
#include <QJsonObject>

// JSON from a peer (a platform's reply or message), read safely. Qt 5.15's
// parser leaks the value it replaces when an object names a key twice, so a
// peer that repeats keys could grow the process without end; such a text is
// refused before Qt sees it.
namespace LYPeerJson {

// True when some object of the text names a key twice (keys compared after
// their escapes are decoded). Reads the text's structure only; a text that
// is no JSON may answer either way.
bool hasDuplicateKeys(const QByteArray &json);

// The text's object; empty when it is no single JSON object or repeats a key.
QJsonObject object(const QByteArray &json);

} // namespace LYPeerJson
