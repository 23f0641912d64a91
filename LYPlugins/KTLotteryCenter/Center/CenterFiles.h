#pragma once

#include <QString>

// Where the draw centre keeps its files under <app-data>/DeveruvLottery.
namespace CenterFiles {

// name with every character a Windows file name may not hold ('\', '/', ':',
// '*', '?', '"', '<', '>', '|' and control characters) replaced by '_';
// "." and ".." (and an empty name) become "_". Never leaves its folder.
QString safeFileName(const QString &name);

QString screenshotFolder();
// The ticket photo of an order number: <screenshot folder>/<safe name>.jpg.
QString screenshotPath(const QString &orderNo);
QString imageFolder();

} // namespace CenterFiles
