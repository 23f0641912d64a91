#pragma once

#include "platform/LYClockSetter.h"

namespace Rara {

// The real clock, set with clock_settime (needs the right to set the time).
class LYTOOLLIB_EXPORT LYSystemClock : public LYClockSetter
{
public:
    bool setDateTime(const QDateTime &moment) override;
};

} // namespace Rara
