#include "AnchorFixture.h"
#include "HostShareMemChannel.h"
#include "ILiveFakeHub.h"
#include "ILiveHubKey.h"
#include "ILiveHubServer.h"
#include "KTTranslation.h"
#include "LYFakeBusinessServer.h"
#include "LYDrivenProgram.h"
#include "LYScriptedDrawCentre.h"
#include "LYTestMain.h"
#include "RepeaterScramble.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

using AnchorTest::purchase;
using LYTest::LYScriptedDrawCentre;
using LYTest::waitFor;
namespace P = LotteryWsProtocol;

namespace {

QString tableText(const char *key)
{
    return KTTranslation::instance()->getTranlation(QLatin1String(key));
}

// The console program, driven from inside.
class AnchorProgram : public LYTest::LYDrivenProgram
{
public:
    AnchorProgram() : LYDrivenProgram(QStringLiteral(KT_ANCHOR_EXE), QStringLiteral(KT_DRIVER_PLUGIN_PATH)) {}
    bool start(const QString &record) { return LYDrivenProgram::start(record); }
};

} // namespace

class TestKTAnchorEndToEnd : public QObject
{
    Q_OBJECT

    ILiveFakeHub hub;
    ILiveHubServer hubServer{&hub};
    LYTest::LYFakeBusinessServer business;

    // One run of the program against the fakes: the lottery service, the
    // business server, the hub served from this process and the main
    // program's block, which the test reads and empties as the main program.
    struct Rig
    {
        LYTest::LYTempAppData appData;
        LYTest::LYFakeLotteryService service;
        LYTest::LYFakeHostBlock block{HostShareMemChannel::defaultName()};
        AnchorProgram program;
        QList<QJsonObject> host;
        QElapsedTimer lastClick;

        Rig(TestKTAnchorEndToEnd *t, const QString &appId = QStringLiteral("1400000001"))
        {
            service.listen();
            appData.writeServices({{LotteryServices::consoleKey(), service.base()},
                                   {LotteryServices::businessKey(), t->business.base()},
                                   {LotteryServices::hubKey(), QStringLiteral("tcp://127.0.0.1:%1").arg(t->hubServer.port())}});
            // The hub served from this process lets in the programs that
            // read its key, as the serving program would write it.
            ILiveHubKey::write(t->hubServer.port(), t->hubServer.key());
            QFile f(appData.file(QStringLiteral("Deveruv/services.ini")));
            if (f.open(QIODevice::Append))
                f.write(QStringLiteral("\n[ILive]\nappId=%1\naccountType=1\n").arg(appId).toUtf8());
        }

        // Started with the user record, on the lottery page, reported online.
        bool start()
        {
            return program.start(AnchorTest::userRecord())
                && waitFor([&] {
                       // The console's own report; draw centres report too.
                       const QStringList reports = service.framesOf(QStringLiteral("LiveReportOnline"));
                       return std::any_of(reports.begin(), reports.end(), [](const QString &f) {
                           return P::field(f, QStringLiteral("role")) == QLatin1String("0");
                       });
                   })
                && program.ask(QStringLiteral("property stackedWidget_main currentIndex")) == QLatin1String("3");
        }

        // The first start-live: one click on the room widget, which builds
        // the room (a second click before the room exists would build another).
        bool startLive()
        {
            lastClick.restart();
            return program.ask(QStringLiteral("click Live")) == QLatin1String("ok");
        }

        // Clicks the room widget (the start-live action) until done() holds;
        // the widget takes one click per guard period.
        bool clickRoomUntil(const std::function<bool()> &done)
        {
            return waitFor([&] {
                if (!lastClick.isValid() || lastClick.elapsed() > 1000) {
                    program.ask(QStringLiteral("click Live"));
                    lastClick.restart();
                }
                return done();
            });
        }

        QList<QJsonObject> hostMessages(const QString &event)
        {
            for (const QByteArray &o : LYTest::LYFakeHostBlock::splitObjects(block.takeContent()))
                host.append(QJsonDocument::fromJson(o).object());
            QList<QJsonObject> out;
            for (const QJsonObject &o : qAsConst(host))
                if (o.value(QStringLiteral("event")).toString() == event)
                    out.append(o.value(QStringLiteral("data")).toObject());
            return out;
        }

        QStringList invitedStaff() const
        {
            QStringList ids;
            for (const QString &f : service.framesOf(QStringLiteral("applyInteract")))
                ids.append(P::field(f, QStringLiteral("id")));
            return ids;
        }

        // The "num" of purchaser id in the console's latest queue report.
        QString queued(const QString &purchaser) const
        {
            const QStringList reports = service.framesOf(QStringLiteral("lotteryqueue"));
            if (reports.isEmpty())
                return QString();
            const QJsonArray queue = QJsonDocument::fromJson(reports.last().toUtf8())
                                         .object().value(QStringLiteral("data")).toObject()
                                         .value(QStringLiteral("queue")).toArray();
            for (const QJsonValue &e : queue)
                if (e.toObject().value(QStringLiteral("id")).toString() == purchaser)
                    return e.toObject().value(QStringLiteral("num")).toString();
            return QString();
        }

        int framesFrom(const QString &act, const QString &staffId) const
        {
            int n = 0;
            for (const QString &f : service.framesOf(act))
                n += P::field(f, QStringLiteral("staff_id")) == staffId ? 1 : 0;
            return n;
        }
    };

    // The room the console hosts in the hub, once it does.
    std::uint32_t anchorRoom()
    {
        std::uint32_t room = 0;
        waitFor([&] {
            for (std::uint32_t r : hub.rooms())
                if (hub.host(r) == QLatin1String("anchor-sdk"))
                    room = r;
            return room != 0;
        });
        return room;
    }

    // The member's camera picture shows in the named slot panel.
    static bool showsCamera(AnchorProgram &program, const QString &panel, const QString &member)
    {
        return program.ask(QStringLiteral("pixel ") + panel).section(QLatin1Char(' '), 0, 0)
            == QString::number(ILiveFakeHub::senderShade(member));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(business.listen());
        QVERIFY(hubServer.listen());
        hub.setFramePeriodMs(100);
    }

    // One draw centre through a purchase of three tickets: invited with the
    // room, it joins and gets the head ticket, its result is reported and
    // brings the next ticket; its leaving, and later its lost connection,
    // put that unfinished ticket back at the head of the queue, before
    // ticket 3.
    void ticketRoadWithOneDrawCentre()
    {
        Rig rig(this);
        LYScriptedDrawCentre centre(&hub, QStringLiteral("staff-1"), QStringLiteral("centre-1"));
        QVERIFY(centre.goOnline(rig.service.base()));
        QVERIFY(rig.start());

        // Before start-live the purchase is queued and reported, nobody invited.
        rig.service.pushOrders(purchase(QStringLiteral("a"), 3));
        QVERIFY(waitFor([&] { return rig.queued(QStringLiteral("p-a")) == QLatin1String("3"); }));
        QCOMPARE(rig.hostMessages(QStringLiteral("lotteryOrder")).size(), 1);
        QCOMPARE(rig.hostMessages(QStringLiteral("lotteryOrder")).first().value(QStringLiteral("name")).toString(),
                 QStringLiteral("buyer a"));
        QVERIFY(rig.invitedStaff().isEmpty());

        QVERIFY(rig.startLive());
        QVERIFY(waitFor([&] { return !rig.invitedStaff().isEmpty(); }));
        const std::uint32_t room = anchorRoom();
        QVERIFY(room != 0);
        const QStringList calls = business.calls();
        QVERIFY(calls.contains(QStringLiteral("live/reportroom")));
        QVERIFY(calls.contains(QStringLiteral("live/reportmemid")));
        const QString invite = rig.service.framesOf(QStringLiteral("applyInteract")).first();
        QCOMPARE(P::field(invite, QStringLiteral("id")), QStringLiteral("staff-1"));
        QCOMPARE(P::field(invite, QStringLiteral("roomid")), QString::number(room));
        QCOMPARE(P::field(invite, QStringLiteral("anchor_id")), QStringLiteral("7"));

        // Joined: the head ticket, scrambled on the way.
        QVERIFY(waitFor([&] { return centre.tickets().size() == 1; }));
        QCOMPARE(hub.role(room, QStringLiteral("centre-1")), QStringLiteral("LiveGuest"));
        QVERIFY(waitFor([&] { return rig.framesFrom(QStringLiteral("joinRoomSuccess"), QStringLiteral("staff-1")) == 1; }));
        const QString ticket = centre.tickets().first();
        QCOMPARE(centre.ticketOrderNos(), QStringList{"a-1"});
        QCOMPARE(P::field(ticket, QStringLiteral("index")), QStringLiteral("1"));
        QCOMPARE(P::field(ticket, QStringLiteral("maxIndex")), QStringLiteral("3"));
        const QString msg = P::field(centre.relayFrames().first(), QStringLiteral("msg"));
        QVERIFY(!msg.contains(QLatin1String("order_no")));
        QCOMPARE(unscrambleRepeaterMsg(msg), ticket);

        // The room widget shows the draw centre's camera in the first slot.
        QVERIFY(waitFor([&] { return showsCamera(rig.program, QStringLiteral("widget_1"), centre.sdkId()); }));

        // The result is reported to the main program and brings ticket 2.
        centre.sendResult(QStringLiteral("a-1"), QStringLiteral("500"));
        QVERIFY(waitFor([&] { return centre.tickets().size() == 2; }));
        QCOMPARE(centre.ticketOrderNos().last(), QStringLiteral("a-2"));
        QVERIFY(waitFor([&] { return rig.hostMessages(QStringLiteral("lotteryAward")).size() == 1; }));
        const QJsonObject award = rig.hostMessages(QStringLiteral("lotteryAward")).first();
        QCOMPARE(award.value(QStringLiteral("prize")).toString(), QStringLiteral("500"));
        QCOMPARE(award.value(QStringLiteral("name")).toString(), QStringLiteral("buyer a"));
        QCOMPARE(award.value(QStringLiteral("type")).toString(), QStringLiteral("t-a"));

        // It leaves holding ticket 2: reported, and ticket 2 waits again,
        // ahead of ticket 3, until a start-live brings a co-host back.
        centre.leaveRoom();
        QVERIFY(waitFor([&] { return rig.framesFrom(QStringLiteral("quitRoomSuccess"), QStringLiteral("staff-1")) == 1; }));
        QVERIFY(rig.clickRoomUntil([&] { return centre.tickets().size() == 3; }));
        QCOMPARE(centre.ticketOrderNos().last(), QStringLiteral("a-2"));

        // Its connection drops holding ticket 2: the next draw centre gets it.
        centre.dropConnection();
        LYScriptedDrawCentre next(&hub, QStringLiteral("staff-2"), QStringLiteral("centre-2"));
        QVERIFY(next.goOnline(rig.service.base()));
        QVERIFY(rig.clickRoomUntil([&] { return next.tickets().size() == 1; }));
        QCOMPARE(next.ticketOrderNos(), QStringList{"a-2"});
        QCOMPARE(centre.tickets().size(), 3);
        QCOMPARE(rig.hostMessages(QStringLiteral("lotteryAward")).size(), 1);
    }

    // Two co-hosts and three tickets: 1 and 2 go out in joining order, 3
    // waits for the first result and goes to the one that reported it.
    void twoCoHostsThreeTickets()
    {
        Rig rig(this);
        LYScriptedDrawCentre a(&hub, QStringLiteral("staff-a"), QStringLiteral("centre-a"));
        LYScriptedDrawCentre b(&hub, QStringLiteral("staff-b"), QStringLiteral("centre-b"));
        QVERIFY(a.goOnline(rig.service.base()));
        QVERIFY(b.goOnline(rig.service.base()));
        QVERIFY(rig.start());

        // Each staff answer invites one free member; both end up in the room.
        QVERIFY(rig.startLive());
        QVERIFY(waitFor([&] { return rig.service.framesOf(QStringLiteral("joinRoomSuccess")).size() == 1; }));
        QVERIFY(rig.clickRoomUntil([&] { return rig.service.framesOf(QStringLiteral("joinRoomSuccess")).size() == 2; }));
        const QString firstStaff = P::field(rig.service.framesOf(QStringLiteral("joinRoomSuccess")).first(), QStringLiteral("staff_id"));
        LYScriptedDrawCentre &first = firstStaff == a.id() ? a : b;
        LYScriptedDrawCentre &second = firstStaff == a.id() ? b : a;

        rig.service.pushOrders(purchase(QStringLiteral("c"), 3));
        QVERIFY(waitFor([&] { return first.tickets().size() == 1 && second.tickets().size() == 1; }));
        QCOMPARE(first.ticketOrderNos(), QStringList{"c-1"});
        QCOMPARE(second.ticketOrderNos(), QStringList{"c-2"});
        QVERIFY(waitFor([&] { return rig.queued(QStringLiteral("p-c")) == QLatin1String("3"); }));
        QCOMPARE(first.tickets().size() + second.tickets().size(), 2);

        // Both cameras show, one slot each.
        QVERIFY(waitFor([&] {
            return (showsCamera(rig.program, QStringLiteral("widget_1"), a.sdkId())
                    && showsCamera(rig.program, QStringLiteral("widget_2"), b.sdkId()))
                || (showsCamera(rig.program, QStringLiteral("widget_1"), b.sdkId())
                    && showsCamera(rig.program, QStringLiteral("widget_2"), a.sdkId()));
        }));

        second.sendResult(QStringLiteral("c-2"), QStringLiteral("0"));
        QVERIFY(waitFor([&] { return second.tickets().size() == 2; }));
        QCOMPARE(second.ticketOrderNos().last(), QStringLiteral("c-3"));
        QCOMPARE(first.tickets().size(), 1);
    }

    // No free staff and no co-host: the box, and nothing goes out until
    // the next start-live.
    void noFreeStaffStopsHandOutsUntilStartLive()
    {
        Rig rig(this);
        QVERIFY(rig.start());
        QVERIFY(rig.startLive());
        QVERIFY(waitFor([&] { return !rig.service.framesOf(QStringLiteral("getStaffList")).isEmpty(); }));
        QCOMPARE(rig.program.waitForBox(), tableText("LTips") + QLatin1Char('\t') + tableText("noStaffOnlineFree"));

        LYScriptedDrawCentre centre(&hub, QStringLiteral("staff-3"), QStringLiteral("centre-3"));
        QVERIFY(centre.goOnline(rig.service.base()));
        rig.service.pushOrders(purchase(QStringLiteral("d"), 1));
        QVERIFY(waitFor([&] { return rig.queued(QStringLiteral("p-d")) == QLatin1String("1"); }));
        QVERIFY(rig.invitedStaff().isEmpty());
        QVERIFY(centre.tickets().isEmpty());

        const int staffLists = rig.service.framesOf(QStringLiteral("getStaffList")).size();
        QVERIFY(rig.clickRoomUntil([&] { return centre.tickets().size() == 1; }));
        QVERIFY(rig.service.framesOf(QStringLiteral("getStaffList")).size() > staffLists);
        QCOMPARE(centre.ticketOrderNos(), QStringList{"d-1"});
    }

    // A second start while the first runs: the box, exit code 0, and the
    // first goes on.
    void secondStartShowsRunning()
    {
        Rig rig(this);
        QVERIFY(rig.start());
        AnchorProgram second;
        QVERIFY(second.start(AnchorTest::userRecord()));
        QCOMPARE(second.waitForBox(), tableText("LTips") + QLatin1Char('\t') + tableText("Running"));
        QVERIFY(second.waitForExit(60000));
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QCOMPARE(rig.program.ask(QStringLiteral("property stackedWidget_main currentIndex")), QStringLiteral("3"));
        QCOMPARE(rig.program.process.state(), QProcess::Running);
    }

    // The account logged in elsewhere: the box, then the program ends with 0.
    void forcedOfflineEndsTheProgram()
    {
        Rig rig(this);
        QVERIFY(rig.start());
        QVERIFY(rig.startLive());
        QVERIFY(anchorRoom() != 0);
        hub.forceOffline(QStringLiteral("anchor-sdk"));
        QCOMPARE(rig.program.waitForBox(), tableText("LOffLine") + QLatin1Char('\t') + tableText("LOffLineMsg"));
        QVERIFY(rig.program.waitForExit(60000));
        QCOMPARE(rig.program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(rig.program.process.exitCode(), 0);
    }

    // The room service refuses to start: the box, then the program ends with 0.
    void failedInitEndsTheProgram()
    {
        Rig rig(this, QStringLiteral("0"));
        QVERIFY(rig.start());
        const int calls = business.calls().size();
        QCOMPARE(rig.program.ask(QStringLiteral("click Live")), QStringLiteral("ok"));
        QCOMPARE(rig.program.waitForBox(), QStringLiteral("Error\tinit sdk failed."));
        QVERIFY(rig.program.waitForExit(60000));
        QCOMPARE(rig.program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(rig.program.process.exitCode(), 0);
        QCOMPARE(business.calls().size(), calls);
    }
};

LY_TEST_MAIN(TestKTAnchorEndToEnd)
#include "tst_KTAnchorEndToEnd.moc"
