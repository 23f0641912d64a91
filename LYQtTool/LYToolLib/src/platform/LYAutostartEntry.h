#pragma once

#include "LYToolLibGlobal.h"

#include <QString>

namespace Rara {

// The run-at-start-up value: a desktop entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart), one file per name.
class LYTOOLLIB_EXPORT LYAutostartEntry
{
public:
    static QString folder();
    // The entry file of name: the name percent-encoded, so any name stays one
    // file inside folder(). Empty for an empty name.
    static QString entryPath(const QString &name);
    // Makes the session start program (one path, quoted whole) at log-in. An
    // empty program keeps the entry but without a command and hidden, so no
    // session starts it. False when the name is empty or the file could not
    // be written.
    static bool setValue(const QString &name, const QString &program);
};

} // namespace Rara
