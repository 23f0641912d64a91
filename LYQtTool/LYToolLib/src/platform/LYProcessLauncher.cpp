#include "platform/LYProcessLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace Rara {

LYProcessLauncher::~LYProcessLauncher() = default;

bool LYDetachedLauncher::startDetached(const QString &program, const QStringList &arguments,
                                       const QString &workingFolder)
{
    if (program.isEmpty() || !QDir::isAbsolutePath(program))
        return false;
    // QProcess would start the program in the caller's folder when the
    // folder is missing; the program expects its own.
    if (!workingFolder.isEmpty() && !QFileInfo(workingFolder).isDir())
        return false;
    // Reports whether the program could be run: a missing or non-executable
    // file gives false.
    return QProcess::startDetached(program, arguments, workingFolder);
}

} // namespace Rara
