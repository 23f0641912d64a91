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
    // Makes folder and the folders on the way to it. Below path() they are
    // the user's alone, as the Windows folder is: each one made is 0700
    // whatever the umask, and one of the user's there that others may write
    // in (an earlier run's under a loose umask) is shut to their writes,
    // since they could move what is in it away and put their own in its
    // place. A folder elsewhere (one the user chose) is made as the umask
    // says. True when folder is there.
    static bool makeFolder(const QString &folder);
};

} // namespace Rara
