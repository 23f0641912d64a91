#pragma once

#include "LYFakeChushouWeb.h"
#include "LYTempAppData.h"

#include <memory>

namespace LYTest {

// The fake web and API hosts, and an app-data folder whose services.ini
// points "chushou.web" and "chushou.api" at them: one per test function.
struct LYChushouWebRig
{
    std::unique_ptr<LYFakeChushouWeb> web;
    std::unique_ptr<LYTempAppData> appData;

    bool start()
    {
        web.reset(new LYFakeChushouWeb);
        if (!web->listen())
            return false;
        appData.reset(new LYTempAppData);
        appData->writeServices({{QStringLiteral("chushou.web"), web->webOrigin()},
                                {QStringLiteral("chushou.api"), web->apiOrigin()}});
        return true;
    }
    void stop()
    {
        web.reset();
        appData.reset();
    }
};

} // namespace LYTest
