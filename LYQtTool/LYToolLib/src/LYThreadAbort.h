#pragma once

#include "LYToolLibGlobal.h"

#include <functional>

namespace Rara {

// This thread's reason to give up a blocking network call: a worker thread
// sets one for the work it runs, so that stopping the worker also ends a
// request, a name look-up or a connect that work is waiting for, wherever
// the work made its client (LYCurlSimple, LYTcpSocket).
class LYTOOLLIB_EXPORT LYThreadAbort
{
public:
    using Check = std::function<bool()>;

    // Until replaced or cleared (an empty function); this thread only.
    static void set(Check check);
    // This thread's check; empty when none is set.
    static const Check &check();
    // The check is set and says stop.
    static bool asked();

    // A thread left behind on a blocking call (a name look-up that no stop
    // can end) runs on in the code of the library that holds address: that
    // library stays loaded for the rest of the process.
    static void keepLoaded(const void *address);
};

} // namespace Rara
