#pragma once

#include "LYToolLibGlobal.h"

#include <QString>
#include <QStringList>

namespace Rara {

// Starts another program and lets it run on its own. Behind an interface so
// that tests record the starts instead of making them.
class LYTOOLLIB_EXPORT LYProcessLauncher
{
public:
    virtual ~LYProcessLauncher();
    // Starts program, an absolute path, with each element of arguments as one
    // argument (no shell reads them), in workingFolder (empty: the caller's).
    // Does not wait; the program outlives the caller. True when it started;
    // false too when the working folder is missing.
    virtual bool startDetached(const QString &program, const QStringList &arguments,
                               const QString &workingFolder) = 0;
};

// The real starts, through QProcess::startDetached.
class LYTOOLLIB_EXPORT LYDetachedLauncher : public LYProcessLauncher
{
public:
    // A relative program would be looked up in PATH or the working folder,
    // so only an absolute path is started.
    bool startDetached(const QString &program, const QStringList &arguments,
                       const QString &workingFolder) override;
};

} // namespace Rara
