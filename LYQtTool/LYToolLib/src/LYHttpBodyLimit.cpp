/*
 * Reads the body limit as an int, so results stay below 2 GiB.
 */
#include "LYHttpBodyLimit.h"

#include "LYServiceConfig.h"

namespace Rara {

qint64 LYHttpBodyLimit::maxBytes()
{
    const int v = LYServiceConfig::limit(QStringLiteral("http.maxBodyBytes"), int(kDefaultBytes));
    return v > 0 ? v : kDefaultBytes;
}

} // namespace Rara
