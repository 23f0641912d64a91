#pragma once

#include "LYToolLibGlobal.h"

#include <cstddef>

namespace Rara {

// The named 1025-byte block that the lottery programs write their messages to
// and the main program reads. The block only holds bytes: what goes in, and
// staying within its 1025 bytes, is the business of those who write.
//
// Linux form: see platform/LYNamedSharedBlock.h (a private POSIX object that
// no object of this class removes, so every program keeps meeting in it).
class LYTOOLLIB_EXPORT ShareMemServer
{
public:
    static constexpr std::size_t BlockSize = 1025;

    ShareMemServer() = default;
    ~ShareMemServer();
    ShareMemServer(const ShareMemServer &) = delete;
    ShareMemServer &operator=(const ShareMemServer &) = delete;

    // The block's address, creating the block or opening the existing one.
    // Once mapped, the same address whatever the name; null on failure (a bad
    // name, or the block cannot be created or mapped).
    char *getMemAddr(const wchar_t *name);

private:
    int mappingHandle = -1;
    char *mappedView = nullptr;
};

} // namespace Rara
