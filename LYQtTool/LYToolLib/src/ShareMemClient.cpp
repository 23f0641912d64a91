/*
 * Maps the named block through getMemAddr, keeps its handle and view, and gives both back when the
 * object is destroyed.
 */
#include "ShareMemClient.h"

#include "platform/LYNamedSharedBlock.h"
#include "platform/LYObjectName.h"

namespace Rara {

ShareMemClient::~ShareMemClient()
{
    LYNamedSharedBlock::release(mappingHandle, mappedView, BlockSize);
}

char *ShareMemClient::getMemAddr(const wchar_t *name)
{
    return LYNamedSharedBlock::openView(LYObjectName::fromWide(name), BlockSize, mappingHandle, mappedView);
}

} // namespace Rara
