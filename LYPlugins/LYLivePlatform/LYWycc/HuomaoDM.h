#pragma once

#include "WyccDM.h"

namespace Rara {

// Huomao's chat: the CC receiver and page, with Huomao's gift list and
// "huomao" in its records.
class HuomaoDM : public WyccDM
{
public:
    HuomaoDM()
        : WyccDM(QStringLiteral("huomao"), QStringLiteral("huomao"))
    {
    }
};

} // namespace Rara
