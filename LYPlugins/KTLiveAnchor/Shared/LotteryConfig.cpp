/*
 * Locates the lottery programs' settings file and reads the environment name from it, working out
 * the path anew on each call.
 */
#include "LotteryConfig.h"

#include "LYConfig.h"
#include "platform/LYAppDataFolder.h"

namespace LotteryConfig {

QString path()
{
    return Rara::LYAppDataFolder::file(QStringLiteral("DeveruvLottery/config.ini"));
}

QString environment()
{
    const QString env = Rara::LYConfig(path()).getConfigStr(QStringLiteral("ENV"), QStringLiteral("env"));
    return env.isEmpty() ? productionEnvironment() : env;
}

} // namespace LotteryConfig
