#include "ILiveGlobal.h"
#include "LaunchArgument.h"
#include "platform/LYInstanceLock.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Read and blanked before anything else sees the command line: the
    // record carries a password and a token.
    const LaunchArgument launch = LaunchArgument::takeFromCommandLine(argc, argv);
    QApplication app(argc, argv);

    // Held for the whole run; a second start only says so.
    const std::unique_ptr<Rara::LYInstanceLock> instance = ILiveGlobal::claimInstance();
    if (!instance)
        return 0;

    int result = 0;
    {
        ILiveGlobal global(launch.text());
        result = app.exec();
    }
    return result;
}
