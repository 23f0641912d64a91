#pragma once

#include "KTCenterTranslation.h"

// The draw centre's text of a table key.
inline QString centerText(const char *key)
{
    return KTCenter::LYTranslation::instance()->getTranlation(QLatin1String(key));
}
