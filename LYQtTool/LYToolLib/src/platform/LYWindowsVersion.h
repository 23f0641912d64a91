#pragma once

#include "LYToolLibGlobal.h"

#include <QOperatingSystemVersion>
#include <QString>

namespace Rara {

// The one-word Windows version that records carry ("windows7", ...).
class LYTOOLLIB_EXPORT LYWindowsVersion
{
public:
    // Of the running system: "unknow" on anything but a known Windows.
    static QString current();
    static QString word(const QOperatingSystemVersion &version);
};

} // namespace Rara
