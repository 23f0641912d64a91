#pragma once

#include "LYToolLibGlobal.h"

#include <QtGlobal>

namespace Rara {

// The largest HTTP body a client takes in memory: services.ini [Limits]
// "http.maxBodyBytes" (a value of 0 or less takes the default). A larger body
// fails its request. Downloads into files are not bound by it.
class LYTOOLLIB_EXPORT LYHttpBodyLimit
{
public:
    static constexpr qint64 kDefaultBytes = 32 * 1024 * 1024;

    // Read afresh on every call, like every other setting of the file.
    static qint64 maxBytes();
};

} // namespace Rara
