#pragma once

#include "LYToolLibGlobal.h"
#include "NetSpeed.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWebEngineView>

#include <string>
#include <vector>

namespace Rara {

class LYDisplayAdapters;
class LYMemoryStatus;
class LYProcessorId;

// Facts about the machine for the main program: processor, memory, display
// adapters and the network speed measured by a speed-test page.
class LYTOOLLIB_EXPORT GetSysInfo
{
public:
    int getCpuCoreNum();
    // Processor clock in MHz: time-stamp ticks per microsecond over 50 ms.
    long GetCPUFreq();
    std::string GetCPUType();
    // The 12-character vendor word.
    std::string GetManID();
    // "Physical memory:%1 MB", "Virtual memory:%1 MB".
    std::vector<std::string> GetMemoryInfo();
    std::vector<std::string> GetDisplayCardInfo();
    // Shows the speed-test page (address setting "speedtest.page") in a modal
    // dialog and blocks until both figures are read or the dialog is closed.
    // With no page configured it reports an error and does nothing.
    void GetNetworkSpeed(QWidget *parent, NetSpeed &speed);

    // The same figures from given sources; the members above use the machine's.
    static long GetCPUFreq(const LYProcessorId &cpu);
    static std::string GetCPUType(const LYProcessorId &cpu);
    static std::string GetManID(const LYProcessorId &cpu);
    static std::vector<std::string> GetMemoryInfo(const LYMemoryStatus &memory);
    static std::vector<std::string> GetDisplayCardInfo(const LYDisplayAdapters &adapters);

    // How often the speed-test page is read (3000 ms); tests shorten it.
    static void setSpeedPollMs(int ms);

    // Objects of the last speed test; null once deleted.
    QPointer<QDialog> speedDialog;
    QPointer<QWebEngineView> speedView;
    QPointer<QTimer> pollTimer;
};

} // namespace Rara
