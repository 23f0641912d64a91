/*
 * Keeps one mapping of the named block per object; an address from getMemAddr is not to be used
 * after destruction.
 */
#include "ShareMemServer.h"

#include "platform/LYNamedSharedBlock.h"
#include "platform/LYObjectName.h"

namespace Rara {

ShareMemServer::~ShareMemServer()
{
    LYNamedSharedBlock::release(mappingHandle, mappedView, BlockSize);
}

char *ShareMemServer::getMemAddr(const wchar_t *name)
{
    return LYNamedSharedBlock::openView(LYObjectName::fromWide(name), BlockSize, mappingHandle, mappedView);
}

} // namespace Rara
