#pragma once

#include <QString>

// The lottery programs' own settings file, <app-data>/DeveruvLottery/config.ini,
// read and written through Rara::LYConfig (no cache: every reader sees every
// write at once). Values are used as they stand.
namespace LotteryConfig {

// Computed when asked, so a moved app-data folder is followed.
QString path();

// "ENV"/"env"; an empty or missing value is the production environment "lottery".
QString environment();

// The production environment's name.
inline QString productionEnvironment() { return QStringLiteral("lottery"); }

} // namespace LotteryConfig
