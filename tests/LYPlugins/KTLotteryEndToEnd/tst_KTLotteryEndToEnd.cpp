#include "HostShareMemChannel.h"
#include "ILiveFakeHub.h"
#include "ILiveHubKey.h"
#include "ILiveHubServer.h"
#include "KTCenterTranslation.h"
#include "LotteryServices.h"
#include "LotteryWsProtocol.h"
#include "LYDrivenProgram.h"
#include "LYFakeBusinessServer.h"
#include "LYFakeHostBlock.h"
#include "LYFakeHostWindow.h"
#include "LYFakeHttpServer.h"
#include "LYFakeLotteryProxy.h"
#include "LYFakeLotteryService.h"
#include "LYLotteryPurchase.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYTestPicture.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>

using LYTest::LYDrivenProgram;
using LYTest::waitFor;
namespace P = LotteryWsProtocol;

namespace {

QString centreText(const char *key)
{
    return KTCenter::LYTranslation::instance()->getTranlation(QLatin1String(key));
}

QString box(const char *title, const QString &text)
{
    return centreText(title) + QLatin1Char('\t') + text;
}

// A purchase: tickets "<tag>-1" … with lottery numbers "N<tag>-1" …, unique
// across purchases.
QString purchase(const QString &tag, int count)
{
    return LYTest::lotteryPurchase(tag, count, 1000, QString(), QStringLiteral("N%1-").arg(tag));
}

// The number code printed on a ticket: 15 characters or more.
QString numberCode(const QString &lotteryNo)
{
    return QStringLiteral("QR-%1-0000000000").arg(lotteryNo);
}

QString record(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson());
}

} // namespace

class TestKTLotteryEndToEnd : public QObject
{
    Q_OBJECT

    // The programs' pauses, shortened for the tests after the first: a
    // frame to the service every 20 ms, not every second; pings 6 s apart
    // (more than the 5 s answer time, which every ping restarts). The
    // proxy's requests get 30 s: on a loaded machine the fake proxy can
    // take longer than 5 s to answer, and an upload sent again after its
    // time-out would reach it twice.
    static constexpr const char *kFast = "pauseMs=20,eventSliceMs=10,sleepMs=10,pingIntervalMs=6000,connectDelayMs=50,"
                                         "joinWaitMs=50,closeWaitMs=50,luckyWaitMs=20,relayWaitMs=20,"
                                         "requestTimeoutMs=30000";
    // The programs' own pauses, with the proxy's requests given 30 s as
    // above.
    static constexpr const char *kPatientProxy = "requestTimeoutMs=30000";

    ILiveFakeHub hub;
    ILiveHubServer hubServer{&hub};
    LYTest::LYFakeBusinessServer business;
    // The anchor's picture, which the draw centre fetches on its invitation.
    LYTest::LYFakeHttpServer pictures;

    // One run of both programs against the fakes, with the test as the main
    // program on the block both write to.
    struct Rig
    {
        TestKTLotteryEndToEnd *t;
        LYTest::LYTempAppData appData;
        LYTest::LYFakeLotteryService service;
        LYTest::LYFakeLotteryProxy proxy;
        LYTest::LYFakeHostBlock block{HostShareMemChannel::defaultName()};
        LYDrivenProgram anchor{QStringLiteral(KT_ANCHOR_EXE), QStringLiteral(KT_DRIVER_PLUGIN_PATH)};
        std::unique_ptr<LYDrivenProgram> centre;
        QList<QByteArray> hostTexts;
        QElapsedTimer lastClick;
        // The main program empties the block all the time, not only while
        // the test asks something: a burst of purchases must find room.
        QTimer hostReader;

        explicit Rig(TestKTLotteryEndToEnd *test) : t(test)
        {
            service.listen();
            proxy.listen();
            appData.writeServices({{LotteryServices::consoleKey(), service.base()},
                                   {LotteryServices::centreKey(), service.base()},
                                   {LotteryServices::businessKey(), t->business.base()},
                                   {LotteryServices::hubKey(), QStringLiteral("tcp://127.0.0.1:%1").arg(t->hubServer.port())}});
            // The hub served from this process lets in the programs that
            // read its key, as the serving program would write it.
            ILiveHubKey::write(t->hubServer.port(), t->hubServer.key());
            QFile f(appData.file(QStringLiteral("Deveruv/services.ini")));
            if (f.open(QIODevice::Append))
                f.write("\n[ILive]\nappId=1400000001\naccountType=1\n");
            proxy.writeSetting();
            QObject::connect(&hostReader, &QTimer::timeout, [this] { drain(); });
            hostReader.start(10);
        }

        // The draw centre of staff member "staff-1", started; timings
        // shorten its pauses ("name=ms,…").
        bool launchCentre(const QString &timings = QString())
        {
            centre = std::make_unique<LYDrivenProgram>(QStringLiteral(KT_CENTER_EXE), QStringLiteral(KT_DRIVER_PLUGIN_PATH));
            const QString launch = record({{QStringLiteral("id"), QStringLiteral("staff-1")},
                                           {QStringLiteral("username"), QStringLiteral("clerk-1")},
                                           {QStringLiteral("password"), QStringLiteral("clerk-pw")},
                                           {QStringLiteral("token"), QStringLiteral("ws-token")},
                                           {QStringLiteral("nickname"), QStringLiteral("店员")},
                                           {QStringLiteral("image"), QStringLiteral("http://img/clerk")},
                                           {QStringLiteral("booth"), QStringLiteral("B-12")},
                                           {QStringLiteral("winid"), QString::number(LYTest::LYFakeHostWindow::kHost)}});
            return centre->start(launch, true, timings);
        }

        // The same, online and free.
        bool startCentre(const QString &timings = QString())
        {
            const int free = service.framesOf(QStringLiteral("reportFree")).size();
            return launchCentre(timings)
                && waitFor([&] { return service.framesOf(QStringLiteral("reportFree")).size() > free; });
        }

        // The console, on its lottery page and reported online.
        bool startAnchor(const QString &timings = QString())
        {
            const QString launch = record({{QStringLiteral("id"), QStringLiteral("7")},
                                           {QStringLiteral("username"), QStringLiteral("anchor-sdk")},
                                           {QStringLiteral("password"), QStringLiteral("room-pw")},
                                           {QStringLiteral("token"), QStringLiteral("tok")},
                                           {QStringLiteral("nickname"), QStringLiteral("主播")},
                                           {QStringLiteral("image"), t->pictures.urlText(QStringLiteral("/anchor.png"))},
                                           {QStringLiteral("channel_name"), QStringLiteral("chan")}});
            return anchor.start(launch, false, timings)
                && waitFor([&] {
                       const QStringList reports = service.framesOf(QStringLiteral("LiveReportOnline"));
                       return std::any_of(reports.begin(), reports.end(), [](const QString &f) {
                           return P::field(f, QStringLiteral("role")) == QLatin1String("0");
                       });
                   })
                && anchor.ask(QStringLiteral("property stackedWidget_main currentIndex")) == QLatin1String("3");
        }

        int joins() const { return service.framesOf(QStringLiteral("joinRoomSuccess")).size(); }
        int quits() const { return service.framesOf(QStringLiteral("quitRoomSuccess")).size(); }

        // The first start-live: one click on the room widget, which builds
        // the room (a second click before the room exists would build
        // another); the draw centre is invited and joins.
        bool startLive()
        {
            const int before = joins();
            return anchor.ask(QStringLiteral("click Live")) == QLatin1String("ok")
                && waitFor([&] { return joins() > before; });
        }

        // Clicks start-live again until the draw centre has joined the
        // anchor's room once more. A click while an invitation is under way
        // finds no free staff and leaves the joining clerk without tickets,
        // so clicks are far apart.
        bool startLiveUntilJoined()
        {
            const int before = joins();
            lastClick.invalidate();
            return waitFor([&] {
                if (!lastClick.isValid() || lastClick.elapsed() > 15000) {
                    anchor.ask(QStringLiteral("click Live"));
                    lastClick.restart();
                }
                return joins() > before;
            });
        }

        // Asks the draw centre for its draw state, and empties the block
        // meanwhile, as the main program does all the time.
        QString centreState()
        {
            drain();
            return centre->ask(QStringLiteral("property LotteryCenterVelmar state"));
        }

        void drain() { hostTexts.append(LYTest::LYFakeHostBlock::splitObjects(block.takeContent())); }

        int verifies() const { return proxy.count(QStringLiteral("/verify")); }

        // The lottery number of the ticket the draw centre verifies after
        // its first `verifies` requests, once it waits for the number code.
        QString nextTicket(int verifies)
        {
            QString lotteryNo;
            waitFor([&] {
                const QList<LYTest::LYHttpRequest> asked = proxy.requests(QStringLiteral("/verify"));
                if (asked.size() <= verifies)
                    return false;
                lotteryNo = QUrlQuery(asked.at(verifies).query).queryItemValue(QStringLiteral("no"));
                return centreState() == QLatin1String("1");
            });
            return lotteryNo;
        }

        // The clerk scans a code (the window made active first).
        void scan(const QString &code)
        {
            centre->ask(QStringLiteral("keys LotteryCenterVelmar ") + code);
        }

        // Number code, then security code: the ticket is drawn and uploaded.
        bool draw(const QString &lotteryNo)
        {
            const int results = proxy.count(QStringLiteral("/result"));
            scan(numberCode(lotteryNo));
            if (!waitFor([&] { return centreState() == QLatin1String("2"); }))
                return false;
            scan(QStringLiteral("SE-") + numberCode(lotteryNo) + QStringLiteral("-77"));
            return waitFor([&] {
                drain();
                return proxy.count(QStringLiteral("/result")) > results;
            });
        }

        // The draw centre's box, accepted, as "title\ttext".
        QString centreBox() { return centre->waitForBox(); }

        // What the main program heard, against the purchases (tag, count)
        // and the prize of each lottery number: every message whole; the
        // console's purchases and awards, the draw centre's purchaser and
        // lucky money per ticket, each program's in the order it wrote them
        // (the two write to the block independently, each waiting for room
        // on its own). Empty when all is as expected.
        QString hostMismatch(const QList<QPair<QString, int>> &purchases, const QHash<QString, QString> &prizeOf)
        {
            QStringList centreNames;
            QStringList orderNames;
            QList<QJsonObject> awards;
            QList<QJsonObject> shown;
            for (const QJsonObject &o : host()) {
                const QString method = o.value(QStringLiteral("method")).toString();
                const QString event = o.value(QStringLiteral("event")).toString();
                const QJsonObject data = o.value(QStringLiteral("data")).toObject();
                if (method.isEmpty() && event != QLatin1String("lotteryOrder") && event != QLatin1String("lotteryAward"))
                    return QStringLiteral("unexpected ") + QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
                if (!method.isEmpty())
                    centreNames.append(method);
                if (method == QLatin1String("showPurchaserInfo"))
                    shown.append(data);
                if (event == QLatin1String("lotteryOrder"))
                    orderNames.append(data.value(QStringLiteral("name")).toString());
                if (event == QLatin1String("lotteryAward"))
                    awards.append(data);
            }
            QStringList expectedOrders;
            QStringList expectedCentre;
            QStringList expectedShown;
            QStringList expectedAwards;
            for (const auto &p : purchases) {
                expectedOrders.append(QStringLiteral("buyer ") + p.first);
                for (int k = 1; k <= p.second; ++k) {
                    expectedCentre << QStringLiteral("showPurchaserInfo") << QStringLiteral("showLuckyInfo");
                    expectedShown.append(QStringLiteral("buyer %1 %2/%3").arg(p.first).arg(k).arg(p.second));
                    expectedAwards.append(QStringLiteral("buyer %1 %2").arg(p.first, prizeOf.value(QStringLiteral("N%1-%2").arg(p.first).arg(k))));
                }
            }
            QStringList shownTexts;
            for (const QJsonObject &d : shown)
                shownTexts.append(QStringLiteral("%1 %2/%3").arg(d.value(QStringLiteral("name")).toString(),
                                                                 d.value(QStringLiteral("opened")).toString(),
                                                                 d.value(QStringLiteral("count")).toString()));
            QStringList awardTexts;
            for (const QJsonObject &d : awards)
                awardTexts.append(d.value(QStringLiteral("name")).toString() + QLatin1Char(' ') + d.value(QStringLiteral("prize")).toString());
            // Where two long lists part: their sizes and a few entries from there on.
            const auto differ = [](const char *what, const QStringList &actual, const QStringList &expected) {
                if (actual == expected)
                    return QString();
                int at = 0;
                while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
                    ++at;
                return QStringLiteral("%1: %2 entries against %3, from entry %4: %5 against %6")
                    .arg(QLatin1String(what))
                    .arg(actual.size())
                    .arg(expected.size())
                    .arg(at)
                    .arg(actual.mid(at, 4).join(QLatin1Char('|')), expected.mid(at, 4).join(QLatin1Char('|')));
            };
            for (const QString &m : {differ("purchases", orderNames, expectedOrders), differ("draw centre", centreNames, expectedCentre),
                                     differ("purchasers", shownTexts, expectedShown), differ("awards", awardTexts, expectedAwards)})
                if (!m.isEmpty())
                    return m;
            return QString();
        }

        QStringList awardPrizes()
        {
            QStringList prizes;
            for (const QJsonObject &a : hostData(QStringLiteral("lotteryAward")))
                prizes.append(a.value(QStringLiteral("prize")).toString());
            return prizes;
        }

        // Every message on the block so far, each whole JSON object; "torn"
        // for one that is not.
        QList<QJsonObject> host()
        {
            drain();
            QList<QJsonObject> out;
            for (const QByteArray &text : qAsConst(hostTexts)) {
                QJsonParseError error;
                const QJsonDocument d = QJsonDocument::fromJson(text, &error);
                out.append(error.error == QJsonParseError::NoError && d.isObject()
                               ? d.object()
                               : QJsonObject{{QStringLiteral("event"), QStringLiteral("torn")}});
            }
            return out;
        }

        QList<QJsonObject> hostData(const QString &name)
        {
            QList<QJsonObject> out;
            for (const QJsonObject &o : host())
                if (o.value(QStringLiteral("method")).toString() == name || o.value(QStringLiteral("event")).toString() == name)
                    out.append(o.value(QStringLiteral("data")).toObject());
            return out;
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(business.listen());
        QVERIFY(hubServer.listen());
        hub.setFramePeriodMs(100);
        QVERIFY(pictures.listen());
        pictures.setAnswer(QStringLiteral("/anchor.png"),
                           LYTest::LYHttpAnswer::make(200, LYTest::png(8, 8, Qt::darkCyan), "image/png"));
    }

    // A purchase of three tickets drawn through both programs: the console
    // queues it and invites the free clerk; the draw centre joins, shows
    // the anchor's frames and its picture, and each ticket's scans drive
    // /verify, /check, /award and the upload of the host window's photo;
    // the main program hears the purchaser, the lucky money and one award
    // per ticket, in order and whole.
    void purchaseOfThreeDrawnThrough()
    {
        Rig rig(this);
        QVERIFY(rig.startCentre(kPatientProxy));
        QVERIFY(rig.startAnchor());
        rig.proxy.setPrize(QStringLiteral("Na-1"), QStringLiteral("500"));
        rig.proxy.setPrize(QStringLiteral("Na-2"), QStringLiteral("0"));
        rig.proxy.setPrize(QStringLiteral("Na-3"), QStringLiteral("1999"));
        rig.service.pushOrders(purchase(QStringLiteral("a"), 3));
        QVERIFY(rig.startLive());
        QCOMPARE(P::field(rig.service.framesOf(QStringLiteral("joinRoomSuccess")).first(), QStringLiteral("staff_id")),
                 QStringLiteral("staff-1"));

        // The anchor's camera in the draw centre's remote view, the main
        // program's picture in its preview, the anchor's picture fetched.
        QVERIFY(waitFor([&] {
            return rig.centre->ask(QStringLiteral("pixel widget_videoRemote")).section(QLatin1Char(' '), 0, 0)
                == QString::number(ILiveFakeHub::senderShade(QStringLiteral("anchor-sdk")));
        }));
        const QColor topLeft(LYTest::LYFakeHostWindow::colour(0));
        QVERIFY(waitFor([&] {
            return rig.centre->ask(QStringLiteral("pixel hostPreview 0.25 0.25"))
                == QStringLiteral("%1 %2 %3").arg(topLeft.red()).arg(topLeft.green()).arg(topLeft.blue());
        }));
        QVERIFY(waitFor([&] { return pictures.requestCount() >= 1; }));
        QCOMPARE(rig.centre->ask(QStringLiteral("property label_zhubo text")), QStringLiteral("主播"));

        for (int i = 1; i <= 3; ++i) {
            const QString lotteryNo = rig.nextTicket(i - 1);
            QCOMPARE(lotteryNo, QStringLiteral("Na-%1").arg(i));
            QVERIFY2(rig.draw(lotteryNo), qPrintable(lotteryNo));
        }
        QVERIFY(waitFor([&] { return rig.hostData(QStringLiteral("lotteryAward")).size() == 3; }));

        QCOMPARE(rig.proxy.count(QStringLiteral("/check")), 3);
        QCOMPARE(rig.proxy.count(QStringLiteral("/award")), 3);
        const QList<QByteArray> photos = rig.proxy.pictures();
        QCOMPARE(photos.size(), 3);
        for (const QByteArray &photo : photos) {
            const QImage image = QImage::fromData(photo, "JPEG");
            QCOMPARE(image.size(), QSize(1920, 1080));
            const QColor topLeft = image.pixelColor(10, 10);
            QVERIFY(qAbs(topLeft.red() - 220) < 12 && topLeft.green() < 50 && topLeft.blue() < 50);
        }

        QCOMPARE(rig.hostMismatch({{QStringLiteral("a"), 3}}, {{QStringLiteral("Na-1"), QStringLiteral("500")},
                                                               {QStringLiteral("Na-2"), QStringLiteral("0")},
                                                               {QStringLiteral("Na-3"), QStringLiteral("1999")}}),
                 QString());
    }

    // A proxy that does not answer "pong": the box, then the draw centre
    // ends with exit code 0.
    void proxyWithoutPongEndsTheDrawCentre()
    {
        Rig rig(this);
        rig.proxy.setPingBody("nope");
        QVERIFY(rig.launchCentre(kFast));
        QCOMPARE(rig.centre->waitForBox(), box("LTips", centreText("LProxyError")));
        QVERIFY(rig.centre->waitForExit(60000));
        QCOMPARE(rig.centre->process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(rig.centre->process.exitCode(), 0);
    }

    // Refusals on the way: a ticket the proxy reports as drawn before moves
    // on by itself; a 14-character burst does nothing; a number code the
    // proxy knows is refused; a security code without the ticket's number
    // code is refused twice over and the clerk scans the number code again.
    void refusalsThroughBothPrograms()
    {
        Rig rig(this);
        QVERIFY(rig.startCentre(kFast));
        QVERIFY(rig.startAnchor(kFast));
        rig.proxy.markDrawn(QStringLiteral("Nb-1"), QStringLiteral("800"), QStringLiteral("drawn"));
        rig.proxy.markKnownCode(numberCode(QStringLiteral("Nb-2")), QStringLiteral("used"));
        rig.proxy.setPrize(QStringLiteral("Nb-2"), QStringLiteral("300"));
        rig.service.pushOrders(purchase(QStringLiteral("b"), 2));
        QVERIFY(rig.startLive());

        QCOMPARE(rig.centreBox(), box("LTips", QStringLiteral("drawn:b-1")));
        QCOMPARE(rig.nextTicket(1), QStringLiteral("Nb-2"));
        QVERIFY(waitFor([&] { return rig.awardPrizes() == QStringList{"800"}; }));

        rig.scan(QStringLiteral("QR-0123456789A"));
        rig.scan(numberCode(QStringLiteral("Nb-2")));
        QCOMPARE(rig.centreBox(), box("LTips", QStringLiteral("used")));
        QCOMPARE(rig.proxy.count(QStringLiteral("/check")), 1);
        QVERIFY(waitFor([&] { return rig.centreState() == QLatin1String("1"); }));

        const QString code = QStringLiteral("QR-Nb-2-1111111111");
        rig.scan(code);
        QVERIFY(waitFor([&] { return rig.centreState() == QLatin1String("2"); }));
        rig.scan(QStringLiteral("SE-000000000000000"));
        QCOMPARE(rig.centreBox(), box("LTips", centreText("LCQrCodeError")));
        QCOMPARE(rig.centreBox(), box("LTips", centreText("LCTelInfo")));
        QVERIFY(waitFor([&] { return rig.centreState() == QLatin1String("1"); }));
        QCOMPARE(rig.proxy.count(QStringLiteral("/award")), 0);

        rig.scan(code);
        QVERIFY(waitFor([&] { return rig.centreState() == QLatin1String("2"); }));
        rig.scan(QStringLiteral("SE-") + code);
        QVERIFY(waitFor([&] { return rig.awardPrizes() == QStringList({"800", "300"}); }));
        QCOMPARE(rig.proxy.count(QStringLiteral("/award")), 1);
        QCOMPARE(rig.proxy.lastBody(QStringLiteral("/result")).value(QStringLiteral("data")).toObject()
                     .value(QStringLiteral("lottery_qrcode")).toString(), code);
    }

    // The service stops answering pings while the clerk is in the room: one
    // "wsDisconnect" box, the clerk leaves, the console hears
    // "quitRoomSuccess" and puts the ticket back, and the clerk gets it
    // again on the next invitation.
    void pongWithheldInTheRoom()
    {
        Rig rig(this);
        QVERIFY(rig.startCentre(kFast));
        QVERIFY(rig.startAnchor(kFast));
        rig.service.pushOrders(purchase(QStringLiteral("c"), 2));
        QVERIFY(rig.startLive());
        QCOMPARE(rig.nextTicket(0), QStringLiteral("Nc-1"));

        rig.service.setAnswerPings(false);
        QCOMPARE(rig.centre->waitForBox(), box("LTips", centreText("wsDisconnect")));
        QVERIFY(waitFor([&] { return rig.quits() == 1; }));
        QVERIFY(waitFor([&] { return rig.centre->ask(QStringLiteral("property LotteryCenterVelmar inRoom")) == QLatin1String("false"); }));
        QCOMPARE(rig.centre->ask(QStringLiteral("modal")), QStringLiteral("none"));

        rig.service.setAnswerPings(true);
        const int verifies = rig.verifies();
        QVERIFY(rig.startLiveUntilJoined());
        QCOMPARE(rig.nextTicket(verifies), QStringLiteral("Nc-1"));
        QVERIFY(rig.draw(QStringLiteral("Nc-1")));
        QVERIFY(waitFor([&] { return rig.awardPrizes().size() == 1; }));
    }

    // The draw centre ends while it holds a ticket: the console puts it
    // back, and the next draw centre draws it, once.
    void drawCentreEndsHoldingATicket()
    {
        Rig rig(this);
        QVERIFY(rig.startCentre(kFast));
        QVERIFY(rig.startAnchor(kFast));
        rig.service.pushOrders(purchase(QStringLiteral("d"), 2));
        QVERIFY(rig.startLive());
        QCOMPARE(rig.nextTicket(0), QStringLiteral("Nd-1"));
        rig.scan(numberCode(QStringLiteral("Nd-1")));
        QVERIFY(waitFor([&] { return rig.centreState() == QLatin1String("2"); }));

        rig.centre->process.kill();
        QVERIFY(rig.centre->waitForExit(30000));
        QVERIFY(rig.startCentre(kFast));
        const int verifies = rig.verifies();
        QVERIFY(rig.startLiveUntilJoined());
        QCOMPARE(rig.nextTicket(verifies), QStringLiteral("Nd-1"));
        QVERIFY(rig.draw(QStringLiteral("Nd-1")));
        QCOMPARE(rig.nextTicket(verifies + 1), QStringLiteral("Nd-2"));
        QVERIFY(rig.draw(QStringLiteral("Nd-2")));
        QVERIFY(waitFor([&] { return rig.awardPrizes().size() == 2; }));
        QCOMPARE(rig.proxy.count(QStringLiteral("/result")), 2);
    }

    // 200 tickets in purchases of one to five, all pushed at once: each is
    // drawn once, in the order bought, and the main program hears every
    // purchase and, per ticket, the purchaser, the lucky money and the
    // award, each message whole and each program's in the order it wrote
    // them.
    void longRun()
    {
        Rig rig(this);
        QVERIFY(rig.startCentre(kFast));
        QVERIFY(rig.startAnchor(kFast));
        QStringList tickets;
        QHash<QString, QString> prizeOf;
        QList<QPair<QString, int>> purchases;
        for (int n = 0; tickets.size() < 200; ++n) {
            const QString tag = QStringLiteral("r%1").arg(n);
            const int count = qMin(n % 5 + 1, 200 - int(tickets.size()));
            purchases.append({tag, count});
            for (int i = 1; i <= count; ++i) {
                const QString lotteryNo = QStringLiteral("N%1-%2").arg(tag).arg(i);
                tickets.append(lotteryNo);
                prizeOf.insert(lotteryNo, QString::number(tickets.size() * 10));
                rig.proxy.setPrize(lotteryNo, prizeOf.value(lotteryNo));
            }
        }
        for (const auto &p : qAsConst(purchases))
            rig.service.pushOrders(purchase(p.first, p.second));
        QVERIFY(rig.startLive());

        for (int i = 0; i < tickets.size(); ++i) {
            QCOMPARE(rig.nextTicket(i), tickets[i]);
            QVERIFY2(rig.draw(tickets[i]), qPrintable(tickets[i]));
        }
        QVERIFY(waitFor([&] { return rig.awardPrizes().size() >= tickets.size(); }));

        QStringList uploaded;
        for (const LYTest::LYHttpRequest &r : rig.proxy.requests(QStringLiteral("/result")))
            uploaded.append(QJsonDocument::fromJson(r.body).object().value(QStringLiteral("data")).toObject()
                                .value(QStringLiteral("lottery_no")).toString());
        QCOMPARE(uploaded, tickets);
        QCOMPARE(rig.proxy.count(QStringLiteral("/award")), tickets.size());

        QCOMPARE(rig.hostMismatch(purchases, prizeOf), QString());
    }
};

LY_TEST_MAIN(TestKTLotteryEndToEnd)
#include "tst_KTLotteryEndToEnd.moc"
