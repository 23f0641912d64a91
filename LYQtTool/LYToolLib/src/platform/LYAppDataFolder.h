#pragma once

#include "LYToolLibGlobal.h"

#include <QString>

namespace Rara {

// Where the assistant keeps its per-user files (the Windows %APPDATA%).
// $APPDATA wins when set, so tests and packagers can move it; otherwise the
// user's standard data folder.
class LYTOOLLIB_EXPORT LYAppDataFolder
{
public:
    // The folder itself, without a trailing separator.
    static QString path();
    // path() joined with a relative path written with '/' separators,
    // e.g. file("Deveruv/debug.ini").
    static QString file(const QString &relative);
};

} // namespace Rara
