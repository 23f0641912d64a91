#include "ShareMemServer.h"

#include "platform/LYNamedSharedBlock.h"
#include "platform/LYObjectName.h"

namespace Rara {

ShareMemServer::~ShareMemServer()
{
    LYNamedSharedBlock::unmap(mappedView, BlockSize);
    LYNamedSharedBlock::close(mappingHandle);
}

char *ShareMemServer::getMemAddr(const wchar_t *name)
{
    if (mappedView)
        return mappedView;
    if (mappingHandle < 0) {
        mappingHandle = LYNamedSharedBlock::createOrOpen(LYObjectName::fromWide(name), BlockSize);
        if (mappingHandle < 0)
            return nullptr;
    }
    // The handle stays when mapping fails, so a later call retries the view only.
    mappedView = LYNamedSharedBlock::map(mappingHandle, BlockSize);
    return mappedView;
}

} // namespace Rara
