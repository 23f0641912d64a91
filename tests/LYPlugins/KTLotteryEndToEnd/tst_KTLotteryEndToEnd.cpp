#include "HostShareMemChannel.h"
#include "ILiveFakeHub.h"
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
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// A purchase: tickets "<tag>-1" … with lottery numbers "N<tag>-1" ….
QString purchase(const QString &tag, int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{QStringLiteral("order_no"), QStringLiteral("%1-%2").arg(tag).arg(i)},
                                {QStringLiteral("lottery_no"), QStringLiteral("N%1-%2").arg(tag).arg(i)}});
    const QJsonObject data{{QStringLiteral("order_list"), list},
                           {QStringLiteral("type"), QStringLiteral("t-") + tag},
                           {QStringLiteral("lottery_money"), QStringLiteral("1000")},
                           {QStringLiteral("lottery_count"), QString::number(count)},
                           {QStringLiteral("purchaser_nick_name"), QStringLiteral("buyer ") + tag},
                           {QStringLiteral("purchaser_avatar"), QStringLiteral("http://img/") + tag},
                           {QStringLiteral("channel_purchaser_id"), QStringLiteral("p-") + tag},
                           {QStringLiteral("from"), QStringLiteral("wx")}};
    return QString::fromUtf8(QJsonDocument(data).toJson());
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

        explicit Rig(TestKTLotteryEndToEnd *test) : t(test)
        {
            service.listen();
            proxy.listen();
            appData.writeServices({{LotteryServices::consoleKey(), service.base()},
                                   {LotteryServices::centreKey(), service.base()},
                                   {LotteryServices::businessKey(), t->business.base()},
                                   {LotteryServices::hubKey(), QStringLiteral("tcp://127.0.0.1:%1").arg(t->hubServer.port())}});
            QFile f(appData.file(QStringLiteral("Deveruv/services.ini")));
            if (f.open(QIODevice::Append))
                f.write("\n[ILive]\nappId=1400000001\naccountType=1\n");
            proxy.writeSetting();
        }

        // The draw centre of staff member "staff-1", online and free.
        bool startCentre()
        {
            centre = std::make_unique<LYDrivenProgram>(QStringLiteral(KT_CENTER_EXE), QStringLiteral(KT_DRIVER_PLUGIN_PATH));
            const int free = service.framesOf(QStringLiteral("reportFree")).size();
            const QString launch = record({{QStringLiteral("id"), QStringLiteral("staff-1")},
                                           {QStringLiteral("username"), QStringLiteral("clerk-1")},
                                           {QStringLiteral("password"), QStringLiteral("clerk-pw")},
                                           {QStringLiteral("token"), QStringLiteral("ws-token")},
                                           {QStringLiteral("nickname"), QStringLiteral("店员")},
                                           {QStringLiteral("image"), QStringLiteral("http://img/clerk")},
                                           {QStringLiteral("booth"), QStringLiteral("B-12")},
                                           {QStringLiteral("winid"), QString::number(LYTest::LYFakeHostWindow::kHost)}});
            return centre->start(launch, true)
                && waitFor([&] { return service.framesOf(QStringLiteral("reportFree")).size() > free; });
        }

        // The console, on its lottery page and reported online.
        bool startAnchor()
        {
            const QString launch = record({{QStringLiteral("id"), QStringLiteral("7")},
                                           {QStringLiteral("username"), QStringLiteral("anchor-sdk")},
                                           {QStringLiteral("password"), QStringLiteral("room-pw")},
                                           {QStringLiteral("token"), QStringLiteral("tok")},
                                           {QStringLiteral("nickname"), QStringLiteral("主播")},
                                           {QStringLiteral("image"), t->pictures.urlText(QStringLiteral("/anchor.png"))},
                                           {QStringLiteral("channel_name"), QStringLiteral("chan")}});
            return anchor.start(launch)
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
            lastClick.restart();
            return anchor.ask(QStringLiteral("click Live")) == QLatin1String("ok")
                && waitFor([&] { return joins() > before; });
        }

        // Clicks start-live again (one click per guard period) until the
        // draw centre has joined the anchor's room once more.
        bool startLiveUntilJoined()
        {
            const int before = joins();
            return waitFor([&] {
                if (lastClick.elapsed() > 1500) {
                    anchor.ask(QStringLiteral("click Live"));
                    lastClick.restart();
                }
                return joins() > before;
            });
        }

        QString centreState() { return centre->ask(QStringLiteral("property LotteryCenterVelmar state")); }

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
            return waitFor([&] { return proxy.count(QStringLiteral("/result")) > results; });
        }

        // Every message on the block so far, each whole JSON object; "torn"
        // for one that is not.
        QList<QJsonObject> host()
        {
            hostTexts.append(LYTest::LYFakeHostBlock::splitObjects(block.takeContent()));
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

        // The messages' names in order: the console's "event" or the draw
        // centre's "method".
        QStringList hostNames()
        {
            QStringList names;
            for (const QJsonObject &o : host())
                names.append(o.contains(QStringLiteral("method")) ? o.value(QStringLiteral("method")).toString()
                                                                 : o.value(QStringLiteral("event")).toString());
            return names;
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
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        QVERIFY(pictures.listen());
        pictures.setAnswer(QStringLiteral("/anchor.png"), LYTest::LYHttpAnswer::make(200, png, "image/png"));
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
        QVERIFY(rig.startCentre());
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
        waitFor([&] { return rig.hostData(QStringLiteral("lotteryAward")).size() == 3; });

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

        QStringList expected{QStringLiteral("lotteryOrder")};
        for (int i = 0; i < 3; ++i)
            expected << QStringLiteral("showPurchaserInfo") << QStringLiteral("showLuckyInfo") << QStringLiteral("lotteryAward");
        QCOMPARE(rig.hostNames(), expected);
        const QList<QJsonObject> shown = rig.hostData(QStringLiteral("showPurchaserInfo"));
        const QList<QJsonObject> awards = rig.hostData(QStringLiteral("lotteryAward"));
        const QStringList prizes{QStringLiteral("500"), QStringLiteral("0"), QStringLiteral("1999")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(shown[i].value(QStringLiteral("name")).toString(), QStringLiteral("buyer a"));
            QCOMPARE(shown[i].value(QStringLiteral("opened")).toString(), QString::number(i + 1));
            QCOMPARE(shown[i].value(QStringLiteral("count")).toString(), QStringLiteral("3"));
            QCOMPARE(awards[i].value(QStringLiteral("prize")).toString(), prizes[i]);
            QCOMPARE(awards[i].value(QStringLiteral("name")).toString(), QStringLiteral("buyer a"));
        }
    }
};

LY_TEST_MAIN(TestKTLotteryEndToEnd)
#include "tst_KTLotteryEndToEnd.moc"
