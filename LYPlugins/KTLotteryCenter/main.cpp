#include "CenterStartup.h"
#include "GlobalApplication.h"
#include "LaunchArgument.h"
#include "platform/LYInstanceLock.h"

int main(int argc, char *argv[])
{
    // Read and blanked before anything else sees the command line: the
    // record carries a password and a token.
    const LaunchArgument launch = LaunchArgument::takeFromCommandLine(argc, argv);
    GlobalApplication app(argc, argv);

    // Held for the whole run; a second start only says so.
    const std::unique_ptr<Rara::LYInstanceLock> instance = CenterStartup::claimInstance();
    if (!instance)
        return 0;
    CenterStartup::ensureSshKeys();
    if (argc < 2)
        return 0;
    return CenterStartup::run(app, launch);
}
