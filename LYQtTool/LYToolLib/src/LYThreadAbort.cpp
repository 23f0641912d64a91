#include "LYThreadAbort.h"

#include <dlfcn.h>

namespace Rara {

namespace {

thread_local LYThreadAbort::Check t_check;

} // namespace

void LYThreadAbort::set(Check check)
{
    t_check = std::move(check);
}

const LYThreadAbort::Check &LYThreadAbort::check()
{
    return t_check;
}

bool LYThreadAbort::asked()
{
    return t_check && t_check();
}

void LYThreadAbort::keepLoaded(const void *address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname)
        return;
    // Another reference that is never dropped, on a library that is loaded
    // already: it can no longer be unloaded under the thread.
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace Rara
