/*
 * Builds the surroundings a draw window needs in a test, then the window itself. Centre writes the
 * service addresses into temporary application data, starts a fake proxy, fills the options with
 * fakes and short waits, and constructs the window last from a launch record. Boxes works beside
 * it from a timer, so it answers message boxes only while an event loop runs.
 */
#pragma once

#include "ILiveEvent.h"
#include "ILiveFakeHub.h"
#include "LotteryCenterVelmar.h"
#include "LotteryServices.h"
#include "LYFakeBusinessServer.h"
#include "LYFakeHostBlock.h"
#include "LYFakeHostWindow.h"
#include "LYFakeLotteryProxy.h"
#include "LYFastWorker.h"
#include "LYTempAppData.h"
#include "LYWaitFor.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <memory>

namespace CenterTest {

// The launch record the main program starts a draw centre with.
inline QString launchRecord(bool withWindow = true, const QString &id = QStringLiteral("staff-1"))
{
    // The user name is derived from the id: "staff-1" gives "clerk-staff-1", the name the rows
    // look for in the room hub.
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("username"), QStringLiteral("clerk-") + id},
                  {QStringLiteral("password"), QStringLiteral("clerk-pw")},
                  {QStringLiteral("token"), QStringLiteral("ws-token")},
                  {QStringLiteral("nickname"), QStringLiteral("店员")},
                  {QStringLiteral("image"), QStringLiteral("http://img/clerk")},
                  {QStringLiteral("booth"), QStringLiteral("B-12")}};
    if (withWindow)
        o.insert(QStringLiteral("winid"), QString::number(LYTest::LYFakeHostWindow::kHost));
    return QString::fromUtf8(QJsonDocument(o).toJson());
}

// services.ini's room-service identity, beside the addresses.
inline void addRoomService(const LYTest::LYTempAppData &appData)
{
    // Appending keeps the addresses already written, so call this after writeServices. If the file
    // cannot be opened, the section is left out without a failure.
    QFile f(appData.file(QStringLiteral("Deveruv/services.ini")));
    if (f.open(QIODevice::Append))
        f.write("\n[ILive]\nappId=1400000001\naccountType=1\n");
}

// While it lives, answers every message box with OK and remembers
// "title|text".
struct Boxes
{
    QStringList shown;
    QTimer timer;
    Boxes()
    {
        // The lambda uses this object, and the timer is a member, so no tick can arrive after the
        // object is gone.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible() || box->property("answered").toBool())
                    continue;
                // Marks the box so that a later tick, 10 ms on, does not record it twice if it is
                // still visible.
                box->setProperty("answered", true);
                // Qt gives the text label of a QMessageBox this object name. Without such a label
                // the text part after "|" stays empty.
                auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
                shown.append(box->windowTitle() + QLatin1Char('|') + (label ? label->text() : QString()));
                box->accept();
            }
        });
        timer.start(10);
    }
};

// The draw window against the fakes: the room hub, the business server, a
// host window, a host block of its own and a fast websocket worker.
struct Centre
{
    Centre(ILiveFakeHub *hub, LYTest::LYFakeBusinessServer &business, const char *tag,
           const QString &launch = launchRecord(), const QList<QPair<QString, QString>> &addresses = {},
           const std::function<void(LotteryCenterOptions &)> &adjust = nullptr, int pingMs = 0)
        : events(worker(pingMs)), block(LYTest::LYFakeHostBlock::uniqueName(tag))
    {
        QList<QPair<QString, QString>> all = addresses;
        all.append({LotteryServices::businessKey(), business.base()});
        appData.writeServices(all);
        addRoomService(appData);
        // The start-up check needs a proxy that answers "pong".
        proxy.listen();
        proxy.writeSetting();
        LotteryCenterOptions o;
        o.events = &events;
        // The same call and tag as for block, so that window and fake host meet under one name.
        o.hostBlock.name = LYTest::LYFakeHostBlock::uniqueName(tag);
        o.hostBlock.retryMs = 2;
        o.sdk = [this, hub] {
            auto c = std::make_unique<ILiveFakeClient>(hub);
            // A plain pointer for the rows to look through; ownership passes on with the returned
            // unique_ptr. If the factory runs again, it points to the newest client.
            client = c.get();
            return std::unique_ptr<ilive::ILiveSdk>(std::move(c));
        };
        // Counts the requests to end the program instead of ending the test process.
        o.module.endProgram = [this] { ++ended; };
        o.windowProperties = &hostWindow;
        o.windowPicture = &hostWindow;
        o.connectDelayMs = 10;
        o.joinWaitMs = 10;
        o.closeWaitMs = 10;
        o.proxy.awardPauseMs = 20;
        o.proxy.resultPauseMs = 20;
        o.proxy.luckyWaitMs = 10;
        o.proxy.relayWaitMs = 10;
        // Runs after the defaults, so a row can replace any of them, for example raising
        // joinWaitMs from 10 to 300, but before the window receives the options.
        if (adjust)
            adjust(o);
        window = std::make_unique<LotteryCenterVelmar>(launch, nullptr, o);
    }

    LYTest::LYTempAppData appData;
    LYTest::LYFakeLotteryProxy proxy;
    LYTest::LYFakeHostWindow hostWindow;
    // Static, because the initialiser list calls it while the object is still being built. A
    // pingMs of 0 keeps the interval of fastWorker; 2000 sets pings two seconds apart.
    static ILiveWorkerOptions worker(int pingMs)
    {
        ILiveWorkerOptions o = LYTest::fastWorker(LotteryProgram::Centre);
        if (pingMs > 0)
            o.pingIntervalMs = pingMs;
        return o;
    }

    ILiveEvent events;
    LYTest::LYFakeHostBlock block;
    ILiveFakeClient *client = nullptr;
    int ended = 0;
    // Declared last so that it is destroyed first: its options point to events and hostWindow, and
    // its callbacks use this object.
    std::unique_ptr<LotteryCenterVelmar> window;
};

} // namespace CenterTest
