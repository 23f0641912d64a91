#include "ShareMemClient.h"

#include "platform/LYNamedSharedBlock.h"
#include "platform/LYObjectName.h"

namespace Rara {

ShareMemClient::~ShareMemClient()
{
    LYNamedSharedBlock::unmap(mappedView, BlockSize);
    LYNamedSharedBlock::close(mappingHandle);
}

char *ShareMemClient::getMemAddr(const wchar_t *name)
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
