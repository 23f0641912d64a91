#pragma once

#include "LYToolLibGlobal.h"

#include <QDateTime>

namespace Rara {

// Sets the machine's clock. Behind an interface so that tests never touch it.
class LYTOOLLIB_EXPORT LYClockSetter
{
public:
    virtual ~LYClockSetter();
    // Sets the clock to the given moment; false when refused or invalid.
    virtual bool setDateTime(const QDateTime &moment) = 0;
};

} // namespace Rara
