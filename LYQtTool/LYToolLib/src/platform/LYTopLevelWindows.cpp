/*
 * Holds the interface's only function that is not pure, its destructor.
 */
#include "platform/LYTopLevelWindows.h"

namespace Rara {

LYTopLevelWindows::~LYTopLevelWindows() = default;

} // namespace Rara
