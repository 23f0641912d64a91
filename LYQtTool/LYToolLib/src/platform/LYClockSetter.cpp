/*
 * Defines the destructor out of line, anchoring the interface's vtable in this library.
 */
#include "platform/LYClockSetter.h"

namespace Rara {

LYClockSetter::~LYClockSetter() = default;

} // namespace Rara
