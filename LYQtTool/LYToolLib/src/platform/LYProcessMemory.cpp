/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "platform/LYProcessMemory.h"

namespace Rara {

LYProcessMemory::~LYProcessMemory() = default;

} // namespace Rara
