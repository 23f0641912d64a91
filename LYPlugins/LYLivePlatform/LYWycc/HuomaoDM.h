#pragma once

#include "WyccDM.h"

namespace Rara {

// Huomao's chat: the CC receiver and page, with Huomao's gift list and
// "huomao" in its records; a room address without a scheme takes the one of
// Huomao's web host ("huomao.web", which the plug-in registers).
class HuomaoDM : public WyccDM
{
public:
    HuomaoDM()
        : WyccDM(QStringLiteral("huomao"), QStringLiteral("huomao"), QStringLiteral("huomao.web"))
    {
    }
};

} // namespace Rara
