// Offers newLYLiveInterface but not deleteLYLiveInterface.
#include "LYBasicInterface.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT Rara::LYBasicInterface *newLYLiveInterface(quintptr)
{
    return nullptr;
}
