#include "LYPlatformResources.h"

#include <QtGlobal>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerOnce()
{
    Q_INIT_RESOURCE(LYLivePlatform);
}

void lyPlatformInitResources()
{
    static std::once_flag once;
    std::call_once(once, registerOnce);
}
