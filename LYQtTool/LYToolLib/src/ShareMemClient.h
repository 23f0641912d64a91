#pragma once

#include "LYToolLibGlobal.h"

#include <cstddef>

namespace Rara {

// Same as ShareMemServer: either side may create the named block, the other
// one opens it.
class LYTOOLLIB_EXPORT ShareMemClient
{
public:
    static constexpr std::size_t BlockSize = 1025;

    ShareMemClient() = default;
    ~ShareMemClient();
    ShareMemClient(const ShareMemClient &) = delete;
    ShareMemClient &operator=(const ShareMemClient &) = delete;

    // The block's address, creating the block or opening the existing one.
    // Once mapped, the same address whatever the name; null on failure (a bad
    // name, or the block cannot be created or mapped).
    char *getMemAddr(const wchar_t *name);

private:
    int mappingHandle = -1;
    char *mappedView = nullptr;
};

} // namespace Rara
