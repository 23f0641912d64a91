#pragma once

#include "LYToolLibGlobal.h"

#include <QByteArray>
#include <QString>

namespace Rara {

// Names of the named shared blocks and local pipes become file names on
// Linux, so they are checked before use: a name that could leave its folder
// or overflow a socket address is refused.
class LYTOOLLIB_EXPORT LYObjectName
{
public:
    // Longest accepted name, in UTF-8 bytes (keeps socket paths short).
    static constexpr int MaxBytes = 64;

    // The name as UTF-8 when it is usable as one file name: not empty, not
    // "." or "..", no '/', '\\' or control characters, at most MaxBytes.
    // The empty array otherwise.
    static QByteArray checked(const QString &name);

    // A caller's wide-character name as text; the empty text for null.
    static QString fromWide(const wchar_t *name);
};

} // namespace Rara
