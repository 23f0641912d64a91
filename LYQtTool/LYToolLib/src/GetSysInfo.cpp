/*
 * Reports processor, memory and display adapter details, and measures network speed by showing a
 * web page. The overloads without a reader argument build the platform reader and pass it on, so
 * the calculations can also run on a reader the caller supplies. The speed test is different in
 * kind: it blocks in a modal dialog while a timer polls the page's HTML for results, and it fills
 * the caller's record in place.
 */
#include "GetSysInfo.h"

#include "LYResolveJson.h"
#include "LYServiceConfig.h"
#include "platform/LYDisplayAdapters.h"
#include "platform/LYMemoryStatus.h"
#include "platform/LYProcessorId.h"

#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtDebug>

#include <atomic>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace Rara {

namespace {

// Atomic, so the interval may be set from another thread. A running test keeps the value it
// started with.
std::atomic_int g_speedPollMs{3000};

const QString kSpeedPageKey = QStringLiteral("speedtest.page");

// Writes the lowest byte first, the order in which the processor packs text into registers:
// 0x756e6547 becomes "Genu". No terminator is added, so callers clear their buffer beforehand.
void putRegister(char *at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (8 * i)) & 0xff);
}

} // namespace

int GetSysInfo::getCpuCoreNum()
{
    // sysconf gives -1 on failure, in which case Qt's own count is used.
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : QThread::idealThreadCount();
}

long GetSysInfo::GetCPUFreq()
{
    return GetCPUFreq(LYProcessorId());
}

std::string GetSysInfo::GetCPUType()
{
    return GetCPUType(LYProcessorId());
}

std::string GetSysInfo::GetManID()
{
    return GetManID(LYProcessorId());
}

std::vector<std::string> GetSysInfo::GetMemoryInfo()
{
    return GetMemoryInfo(LYMemoryStatus());
}

std::vector<std::string> GetSysInfo::GetDisplayCardInfo()
{
    return GetDisplayCardInfo(LYDisplayAdapters());
}

long GetSysInfo::GetCPUFreq(const LYProcessorId &cpu)
{
    // Ticks over 50 ms divided by 50000 are ticks per microsecond, hence MHz: 150,000,000 ticks
    // give 3000. The sleep and the divisor must change together.
    const quint32 first = quint32(cpu.timeStamp());
    cpu.sleepMs(50);
    const quint32 second = quint32(cpu.timeStamp());
    // Unsigned difference first: the low half may wrap during the sleep.
    return long(qint32(second - first)) / 50000;
}

std::string GetSysInfo::GetCPUType(const LYProcessorId &cpu)
{
    // Three queries of 16 bytes each make 48 characters; the 49th byte stays zero and ends the
    // string.
    char brand[49];
    std::memset(brand, 0, sizeof brand);
    for (quint32 i = 0; i < 3; ++i) {
        quint32 regs[4];
        cpu.query(0x80000002u + i, regs);
        for (int r = 0; r < 4; ++r)
            putRegister(brand + 16 * i + 4 * r, regs[r]);
    }
    return std::string(brand);
}

std::string GetSysInfo::GetManID(const LYProcessorId &cpu)
{
    char vendor[13];
    std::memset(vendor, 0, sizeof vendor);
    quint32 regs[4];
    cpu.query(0, regs);
    // The vendor text runs through EBX, EDX, ECX, not in register order: "Genu", "ineI", "ntel".
    // The 13th byte stays zero as terminator.
    putRegister(vendor, regs[1]);     // EBX
    putRegister(vendor + 4, regs[3]); // EDX
    putRegister(vendor + 8, regs[2]); // ECX
    return std::string(vendor);
}

std::vector<std::string> GetSysInfo::GetMemoryInfo(const LYMemoryStatus &memory)
{
    quint64 physical = 0;
    quint64 virt = 0;
    if (!memory.read(&physical, &virt))
        return {"Physical memory: faild!", "Virtual memory: faild!"};
    // 1,024,000 bytes to the MB, as the main program has always shown it.
    return {QStringLiteral("Physical memory:%1 MB").arg(physical / 1024000).toStdString(),
            QStringLiteral("Virtual memory:%1 MB").arg(virt / 1024000).toStdString()};
}

std::vector<std::string> GetSysInfo::GetDisplayCardInfo(const LYDisplayAdapters &adapters)
{
    std::vector<std::string> out;
    for (const QString &d : adapters.descriptions())
        out.push_back(d.toStdString());
    return out;
}

void GetSysInfo::setSpeedPollMs(int ms)
{
    // At least 1 ms, because a QTimer at 0 fires on every pass of the event loop.
    g_speedPollMs = qMax(1, ms);
}

void GetSysInfo::GetNetworkSpeed(QWidget *parent, NetSpeed &speed)
{
    const QUrl page = LYServiceConfig::url(kSpeedPageKey);
    // Both checks return before any window is made and leave the caller's record as it was.
    if (!page.isValid()) {
        qWarning("GetSysInfo: no speed-test page configured (services.ini [Addresses] %s); speed test skipped",
                 qPrintable(kSpeedPageKey));
        return;
    }
    if (page.scheme() != QLatin1String("http") && page.scheme() != QLatin1String("https")) {
        qWarning("GetSysInfo: speed-test page must be an http or https address; speed test skipped");
        return;
    }

    auto *dialog = new QDialog(parent);
    dialog->setModal(true);
    auto *view = new QWebEngineView(dialog);
    auto *timer = new QTimer(dialog);
    speedDialog = dialog;
    speedView = view;
    pollTimer = timer;
    view->load(page);

    // Cleared when the call returns: a page text arriving later must not
    // write into the caller's record, which may be gone by then.
    auto active = std::make_shared<bool>(true);
    NetSpeed *target = &speed;
    QObject::connect(timer, &QTimer::timeout, view, [view, dialog, timer, active, target] {
        QPointer<QDialog> guard(dialog);
        // The HTML arrives later through a callback, when the test may be over. The guard covers
        // the timer too, as the timer is the dialog's child.
        view->page()->toHtml([guard, timer, active, target](const QString &html) {
            if (!*active || !guard)
                return;
            const QString down = LYResolveJson::instance()->regexFrom(
                html, QStringLiteral("dn-result\"><span id=\"V\">(.+?)</span><i>Mbps"));
            // No download result yet: the next tick looks again.
            if (down.isEmpty())
                return;
            // Stored before the upload result is known, so a user who closes the dialog early
            // still gets the download figure.
            target->downloadMbps = down.toFloat(); // 0 when not a number
            const QString up = LYResolveJson::instance()->regexFrom(
                html, QStringLiteral("\"up-result\"><span id=\"j\">(.+?)</span><i>Mbps"));
            if (up.isEmpty())
                return;
            target->uploadMbps = up.toFloat();
            timer->stop();
            // Closing the dialog ends exec() below, which lets the call return.
            guard->close();
        });
    });
    QObject::connect(dialog, &QDialog::finished, timer, &QTimer::stop);

    // The parent may be destroyed while exec() runs its event loop and take the dialog and timer
    // along, so both are checked through guards afterwards.
    QPointer<QDialog> dialogGuard(dialog);
    QPointer<QTimer> timerGuard(timer);
    dialog->show();
    view->show();
    timer->start(g_speedPollMs.load());
    dialog->resize(500, 500);
    dialog->exec();

    *active = false;
    if (timerGuard)
        timerGuard->stop();
    // With no parent nothing would ever free the dialog and its web view.
    if (!parent && dialogGuard)
        dialogGuard->deleteLater();
}

} // namespace Rara
