/*
 * Carries the draw centre from its single-instance check to the end of its event loop. run()
 * applies the host's timings before it builds the window, so the window is constructed with the
 * final values, and registers the window for key presses before showing it.
 */
#include "CenterStartup.h"

#include "CenterText.h"
#include "GlobalApplication.h"
#include "LaunchArgument.h"
#include "LotteryConfig.h"
#include "LotteryRuntime.h"
#include "LYConfig.h"
#include "platform/LYInstanceLock.h"

#include <QMessageBox>

namespace CenterStartup {

std::unique_ptr<Rara::LYInstanceLock> claimInstance()
{
    auto lock = LotteryRuntime::claimSingleInstance(LotteryProgram::Centre);
    // A message box needs the application object, so this must run after that is constructed.
    if (!lock)
        QMessageBox::information(nullptr, centerText("LTips"), centerText("Running"), QMessageBox::Ok);
    return lock;
}

void ensureSshKeys()
{
    Rara::LYConfig config(LotteryConfig::path());
    for (const char *key : {"host", "user", "pwd"}) {
        const QString name = QLatin1String(key);
        // A value already set is left as it is.
        if (config.getConfigStr(QStringLiteral("SSH"), name).isEmpty())
            config.setConfigStr(QStringLiteral("SSH"), name, QString());
    }
}

LotteryCenterOptions withHostTimings(LotteryCenterOptions options)
{
    // The table holds the addresses of fields in the by-value copy, so the caller's own options
    // stay unchanged.
    LotteryRuntime::applyHostTimings({{"connectDelayMs", &options.connectDelayMs},
                                      {"joinWaitMs", &options.joinWaitMs},
                                      {"closeWaitMs", &options.closeWaitMs},
                                      {"luckyWaitMs", &options.proxy.luckyWaitMs},
                                      {"relayWaitMs", &options.proxy.relayWaitMs},
                                      {"requestTimeoutMs", &options.proxy.requestTimeoutMs}});
    return options;
}

int run(GlobalApplication &app, const LaunchArgument &launch, const LotteryCenterOptions &options)
{
    auto *window = new LotteryCenterVelmar(launch.text(), nullptr, withHostTimings(options));
    app.setDrawWindow(window);
    window->show();
    const int result = app.exec();
    // Unregistered first: the QPointer empties only in the base class destructors, and a key press
    // during the teardown must not reach a half-destroyed window.
    app.setDrawWindow(nullptr);
    delete window;
    return result;
}

} // namespace CenterStartup
