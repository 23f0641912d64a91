#include "CenterFiles.h"
#include "LYCallWatch.h"
#include "CenterFixture.h"
#include "Form.h"
#include "KTCenterTranslation.h"
#include "LotteryCenterUi.h"
#include "LotteryWsProtocol.h"
#include "LYFakeAnchorRoom.h"
#include "LYFakeHttpServer.h"
#include "LYFakeLotteryService.h"
#include "LYFakeLotteryProxy.h"
#include <QKeyEvent>
#include "LYSessionLogCapture.h"
#include "LYTestMain.h"
#include "LYTestPicture.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

using CenterTest::Centre;
using LYTest::waitFor;

namespace {

QString tableText(const char *key)
{
    return KTCenter::LYTranslation::instance()->getTranlation(QLatin1String(key));
}

QString invitation(const QString &id, const QString &room, const QString &nickname = QStringLiteral("主播A"),
                   const QString &image = QString())
{
    const QJsonObject data{{QStringLiteral("id"), id},
                           {QStringLiteral("roomid"), room},
                           {QStringLiteral("nickname"), nickname},
                           {QStringLiteral("image"), image}};
    return LotteryWsProtocol::frame(QStringLiteral("applyInteract"), QString::fromUtf8(QJsonDocument(data).toJson()));
}

// A purchase for opener: tickets "<tag>-1" … "<tag>-count".
QString purchase(const QString &tag, int count, const QString &opener = QStringLiteral("staff-1"))
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{QStringLiteral("order_no"), QStringLiteral("%1-%2").arg(tag).arg(i)},
                                {QStringLiteral("lottery_no"), QStringLiteral("L%1").arg(i)}});
    const QJsonObject data{{QStringLiteral("order_list"), list},
                           {QStringLiteral("lottery_money"), QStringLiteral("1000")},
                           {QStringLiteral("lottery_count"), QString::number(count)},
                           {QStringLiteral("purchaser_nick_name"), QStringLiteral("buyer ") + tag},
                           {QStringLiteral("purchaser_avatar"), QStringLiteral("http://img/") + tag},
                           {QStringLiteral("channel_purchaser_id"), QStringLiteral("p-") + tag},
                           {QStringLiteral("opener_id"), opener},
                           {QStringLiteral("index"), QStringLiteral("1")},
                           {QStringLiteral("maxIndex"), QString::number(count)}};
    return LotteryWsProtocol::frame(QStringLiteral("lotteryOrders"), QString::fromUtf8(QJsonDocument(data).toJson()));
}

// A scanner burst: the characters, then Return.
void scan(LotteryCenterVelmar *window, const QString &code)
{
    for (const QChar ch : code) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        window->keyInput(&key);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    window->keyInput(&enter);
}

QStringList hostMethods(LYTest::LYFakeHostBlock &block)
{
    QStringList out;
    for (const QByteArray &o : LYTest::LYFakeHostBlock::splitObjects(block.takeContent()))
        out.append(QJsonDocument::fromJson(o).object().value(QStringLiteral("method")).toString());
    return out;
}

QString cell(QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

class TestKTLotteryCenterSession : public QObject
{
    Q_OBJECT

    ILiveFakeHub hub;
    LYTest::LYFakeBusinessServer business;
    std::uint32_t nextRoom = 900;

    // The draw window connected to the fake lottery service.
    struct Session
    {
        LYTest::LYFakeLotteryService service;
        std::unique_ptr<Centre> centre;
        Session(ILiveFakeHub *hub, LYTest::LYFakeBusinessServer &business, const char *tag, int pingMs = 0,
                const std::function<void(LotteryCenterOptions &)> &adjust = nullptr)
        {
            service.listen();
            centre = std::make_unique<Centre>(hub, business, tag, CenterTest::launchRecord(),
                                              QList<QPair<QString, QString>>{{LotteryServices::centreKey(), service.base()}},
                                              adjust, pingMs);
        }
        LotteryCenterVelmar *window() const { return centre->window.get(); }
        bool online()
        {
            return waitFor([&] { return !service.framesOf(QStringLiteral("reportFree")).isEmpty(); });
        }
        void send(const QString &frame) { service.server().sendText(frame); }
        QStringList frames(const QString &act) const { return service.framesOf(act); }
        // The inner frames of the window's relays with their receivers.
        QList<QPair<QString, QString>> relays() const
        {
            QList<QPair<QString, QString>> out;
            for (const QString &f : service.framesOf(QStringLiteral("liveRepeater")))
                out.append({LotteryWsProtocol::field(f, QStringLiteral("recv_id")),
                            LotteryWsProtocol::actOf(LotteryWsProtocol::innerFrameOf(f))});
            return out;
        }
        // One field of every relayed ticket result, in order.
        QStringList results(const QString &key) const
        {
            QStringList out;
            for (const QString &f : service.framesOf(QStringLiteral("liveRepeater"))) {
                const QString inner = LotteryWsProtocol::innerFrameOf(f);
                if (LotteryWsProtocol::actOf(inner) == QLatin1String("lotteryResult"))
                    out.append(LotteryWsProtocol::field(inner, key));
            }
            return out;
        }
        // A purchase of one ticket for tag, its number code accepted: the
        // window waits for the security code and is active for the scanner.
        bool atSecurityCode(const QString &tag, const QString &code)
        {
            LotteryCenterVelmar *w = window();
            send(purchase(tag, 1));
            if (!waitFor([&] { return w->state() == 1; }) || !activate(w))
                return false;
            scan(w, code);
            return waitFor([&] { return w->state() == 2; }) && activate(w);
        }
        bool join(std::uint32_t room, const QString &inviter = QStringLiteral("staff-1"))
        {
            send(invitation(inviter, QString::number(room)));
            return waitFor([&] { return window()->inRoom(); });
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(business.listen());
    }

    void reportsOnlineAndFree()
    {
        Session s(&hub, business, "online");
        QVERIFY(s.online());
        const QString online = s.frames(QStringLiteral("LiveReportOnline")).value(0);
        QCOMPARE(LotteryWsProtocol::field(online, QStringLiteral("role")), QStringLiteral("1"));
        QCOMPARE(LotteryWsProtocol::field(online, QStringLiteral("id")), QStringLiteral("staff-1"));
        QCOMPARE(LotteryWsProtocol::field(online, QStringLiteral("SDKId")), QStringLiteral("clerk-staff-1"));
        QCOMPARE(s.service.tokens(), QStringList{"ws-token"});
        s.window()->sendLotteryQueue();
        QVERIFY(waitFor([&] { return !s.frames(QStringLiteral("lotteryqueue")).isEmpty(); }));
        const QJsonObject data = QJsonDocument::fromJson(s.frames(QStringLiteral("lotteryqueue")).first().toUtf8())
                                     .object().value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("queue")).toArray().size(), 0);
    }

    // The service drops the connection: the next frame reopens it, and the
    // clerk reports online and free again.
    void reconnectsAfterADrop()
    {
        Session s(&hub, business, "drop");
        QVERIFY(s.online());
        QCOMPARE(s.frames(QStringLiteral("LiveReportOnline")).size(), 1);
        QSignalSpy dropped(&s.centre->events, &ILiveEvent::ConnectFailure);
        s.service.server().closeClients();
        // Once the worker has seen the drop, its next frame reopens.
        QVERIFY(waitFor([&] { return dropped.count() > 0; }));
        s.window()->sendLotteryQueue();
        QVERIFY(waitFor([&] { return s.frames(QStringLiteral("LiveReportOnline")).size() >= 2; }));
        QVERIFY(waitFor([&] { return s.frames(QStringLiteral("reportFree")).size() >= 2; }));
        QCOMPARE(s.service.tokens(), (QStringList{"ws-token", "ws-token"}));
    }

    // Invitations without a positive room number only leave their address.
    void unusableInvitations_data()
    {
        QTest::addColumn<QString>("room");
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-3";
        QTest::newRow("text") << "abc";
        QTest::newRow("empty") << "";
    }
    void unusableInvitations()
    {
        QFETCH(QString, room);
        Session s(&hub, business, "unusable");
        QVERIFY(s.online());
        s.send(invitation(QStringLiteral("inviter-9"), room));
        QVERIFY(waitFor([&] { return s.window()->relayAddress() == QLatin1String("inviter-9"); }));
        QTest::qWait(150);
        QVERIFY(s.frames(QStringLiteral("reportBusying")).isEmpty());
        QCOMPARE(s.window()->ui()->label_zhubo->text(), tableText("LCnowLiveUser"));
    }

    // An invitation joins the anchor's room; the console hears
    // "joinRoomSuccess"; a second invitation in the room only reports busy
    // and readdresses the relays; leaving tells the console and readdresses
    // them to "0".
    void joinAndLeave()
    {
        Session s(&hub, business, "join");
        QVERIFY(s.online());
        const std::uint32_t room = nextRoom++;
        LYTest::LYFakeAnchorRoom anchor(&hub, room);
        QVERIFY(anchor.ready);
        QVERIFY(waitFor([&] { return s.window()->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
        QVERIFY(s.join(room));
        QCOMPARE(hub.role(room, QStringLiteral("clerk-staff-1")), QStringLiteral("LiveGuest"));
        QVERIFY(waitFor([&] { return !s.relays().isEmpty(); }));
        QCOMPARE(s.relays().first(), qMakePair(QStringLiteral("staff-1"), QStringLiteral("joinRoomSuccess")));
        QCOMPARE(s.frames(QStringLiteral("reportBusying")).size(), 1);
        QCOMPARE(s.window()->ui()->label_zhubo->text(), QStringLiteral("主播A"));
        QVERIFY(!s.window()->ui()->pushButton->isHidden());
        QVERIFY(s.window()->ui()->checkBox_audio->isEnabled());

        s.send(invitation(QStringLiteral("second"), QString::number(room + 50)));
        QVERIFY(waitFor([&] { return s.frames(QStringLiteral("reportBusying")).size() == 2; }));
        QCOMPARE(s.window()->relayAddress(), QStringLiteral("second"));
        QVERIFY(s.window()->inRoom());
        QCOMPARE(hub.role(room, QStringLiteral("clerk-staff-1")), QStringLiteral("LiveGuest"));

        const int frees = s.frames(QStringLiteral("reportFree")).size();
        s.window()->ui()->pushButton->click();
        QVERIFY(waitFor([&] { return s.relays().size() == 2; }));
        QCOMPARE(s.relays().at(1), qMakePair(QStringLiteral("second"), QStringLiteral("quitRoomSuccess")));
        QVERIFY(waitFor([&] { return s.frames(QStringLiteral("reportFree")).size() == frees + 1; }));
        QCOMPARE(s.window()->relayAddress(), QStringLiteral("0"));
        QVERIFY(!s.window()->inRoom());
        QVERIFY(!s.window()->ui()->checkBox_mic->isEnabled());
        QVERIFY(waitFor([&] { return !hub.members(room).contains(QStringLiteral("clerk-staff-1")); }));
        QVERIFY(waitFor([&] { return s.window()->ui()->pushButton->isHidden(); }));
        s.window()->sendLiveRepeater(QStringLiteral("{}"), s.window()->relayAddress());
        QVERIFY(waitFor([&] { return s.relays().size() == 3; }));
        QCOMPARE(s.relays().at(2).first, QStringLiteral("0"));
    }

    // A second invitation while the first room is being joined is ignored:
    // the clerk joins the first room once and tells only its anchor.
    void twoInvitationsWhileJoining()
    {
        Session s(&hub, business, "twojoins", 0, [](LotteryCenterOptions &o) { o.joinWaitMs = 300; });
        QVERIFY(s.online());
        const std::uint32_t first = nextRoom++;
        const std::uint32_t second = nextRoom++;
        LYTest::LYFakeAnchorRoom anchorA(&hub, first, "anchor-a");
        LYTest::LYFakeAnchorRoom anchorB(&hub, second, "anchor-b");
        QVERIFY(anchorA.ready && anchorB.ready);
        QVERIFY(waitFor([&] { return s.window()->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
        s.send(invitation(QStringLiteral("first"), QString::number(first)));
        s.send(invitation(QStringLiteral("second"), QString::number(second)));
        QVERIFY(waitFor([&] { return s.window()->inRoom() && !s.relays().isEmpty(); }));
        // Time for a second join to show, were one under way.
        QTest::qWait(300);
        QCOMPARE(s.window()->relayAddress(), QStringLiteral("first"));
        QCOMPARE(s.relays(), (QList<QPair<QString, QString>>{{"first", "joinRoomSuccess"}}));
        QCOMPARE(s.frames(QStringLiteral("reportBusying")).size(), 1);
        QVERIFY(hub.members(first).contains(QStringLiteral("clerk-staff-1")));
        QVERIFY(!hub.members(second).contains(QStringLiteral("clerk-staff-1")));
        QVERIFY(!s.window()->joining());
    }

    // A join the business server refuses ends the joining state: the next
    // invitation is taken.
    void refusedJoinEndsJoining()
    {
        LYTest::LYFakeBusinessServer server;
        QVERIFY(server.listen());
        Session s(&hub, server, "refusedjoin");
        QVERIFY(s.online());
        QVERIFY(waitFor([&] { return s.window()->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
        CenterTest::Boxes boxes;
        server.setError(QStringLiteral("live"), QStringLiteral("reportmemid"), 30, QStringLiteral("no"));
        s.send(invitation(QStringLiteral("first"), QStringLiteral("12345")));
        QVERIFY(waitFor([&] { return boxes.shown.size() == 1; }));
        QVERIFY(waitFor([&] { return !s.window()->joining(); }));
        QVERIFY(!s.window()->inRoom());
    }

    // A whole session in the log: steps and lengths, never the websocket
    // token, the room password, the server's token or signature, nor the
    // launch record.
    void logsKeepSecretsOut()
    {
        auto log = LYTest::captureSessionLog(LYTest::LYLogCapture::ForwardNothing);
        {
            Session s(&hub, business, "secrets");
            QVERIFY(s.online());
            const std::uint32_t room = nextRoom++;
            LYTest::LYFakeAnchorRoom anchor(&hub, room);
            QVERIFY(waitFor([&] { return s.window()->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
            QVERIFY(s.join(room));
            s.send(purchase(QStringLiteral("s"), 1));
            QVERIFY(waitFor([&] { return s.window()->orderQueue().size() == 1; }));
            s.window()->close();
        }
        const QString text = log->text();
        QVERIFY(text.contains(QStringLiteral("ws recv")));
        for (const QString &secret : {QStringLiteral("ws-token"), QStringLiteral("clerk-pw"),
                                      QStringLiteral("tok-clerk-staff-1"), QStringLiteral("sig-clerk-staff-1"),
                                      QString::fromLatin1(CenterTest::launchRecord().toUtf8().toBase64().left(24))})
            QVERIFY2(!text.contains(secret), qPrintable(secret));
    }

    // The anchor leaving the room takes the clerk out the same way.
    void anchorLeaving()
    {
        Session s(&hub, business, "anchorquit");
        QVERIFY(s.online());
        const std::uint32_t room = nextRoom++;
        LYTest::LYFakeAnchorRoom anchor(&hub, room);
        QVERIFY(waitFor([&] { return s.window()->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
        QVERIFY(s.join(room));
        CenterTest::Boxes boxes;
        anchor.send(ILiveModule::HostQuit, QStringLiteral("anchor"));
        QVERIFY(waitFor([&] { return !s.window()->inRoom(); }));
        QVERIFY(waitFor([&] { return s.relays().size() == 2; }));
        QCOMPARE(s.relays().at(1).second, QStringLiteral("quitRoomSuccess"));
        QVERIFY(waitFor([&] { return boxes.shown.size() == 1; }));
    }

    // The pong wait: answered pings show nothing; unanswered outside a room
    // nothing visible; unanswered in a room one box, then the clerk leaves.
    void pongTimeOut()
    {
        // Pings two seconds apart, each to be answered within 1.5 s (a
        // loaded machine can hold an answered pong back for most of a
        // second). Every ping restarts the wait, so it must be the shorter.
        Session s(&hub, business, "pong", 2000, [](LotteryCenterOptions &o) { o.pongTimeoutMs = 1500; });
        QVERIFY(s.online());
        CenterTest::Boxes boxes;
        QTest::qWait(2500);
        QVERIFY(boxes.shown.isEmpty());

        s.service.setAnswerPings(false);
        QTest::qWait(3500);
        QVERIFY(boxes.shown.isEmpty());

        const std::uint32_t room = nextRoom++;
        LYTest::LYFakeAnchorRoom anchor(&hub, room);
        QVERIFY(waitFor([&] { return s.window()->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
        s.service.setAnswerPings(true);
        QVERIFY(s.join(room));
        s.service.setAnswerPings(false);
        QVERIFY(waitFor([&] { return !s.window()->inRoom(); }));
        QVERIFY(waitFor([&] { return s.relays().size() == 2; }));
        QCOMPARE(s.relays().at(1).second, QStringLiteral("quitRoomSuccess"));
        QTest::qWait(800);
        QCOMPARE(boxes.shown, QStringList{tableText("LTips") + QLatin1Char('|') + tableText("wsDisconnect")});
    }

    // Orders: a direct one for another clerk changes nothing; one for this
    // clerk at an empty queue is shown from a clean view; one behind it
    // adds a purchaser row; a relayed one replaces everything.
    void orders()
    {
        Session s(&hub, business, "orders");
        QVERIFY(s.online());
        CenterTest::Boxes boxes; // leaving outside a room: the room service's refusal
        LotteryCenterUi *ui = s.window()->ui();
        s.send(purchase(QStringLiteral("x"), 2, QStringLiteral("someone-else")));
        s.send(purchase(QStringLiteral("a"), 3));
        QVERIFY(waitFor([&] { return s.window()->orderQueue().size() == 1; }));
        QCOMPARE(ui->tableWidget_order->rowCount(), 3);
        QCOMPARE(cell(ui->tableWidget_order, 1, 1), QStringLiteral("a-2"));
        QCOMPARE(cell(ui->tableWidget_order, 0, 2), QStringLiteral("10"));
        QCOMPARE(cell(ui->tableWidget_list, 0, 1), QStringLiteral("p-a"));
        QCOMPARE(ui->label_totalNum->text(), QStringLiteral("3"));
        QVERIFY(!ui->label_name->isHidden());
        const QList<QByteArray> host = LYTest::LYFakeHostBlock::splitObjects(s.centre->block.takeContent());
        QCOMPARE(host.size(), 1);
        const QJsonObject shown = QJsonDocument::fromJson(host.first()).object();
        QCOMPARE(shown.value(QStringLiteral("method")).toString(), QStringLiteral("showPurchaserInfo"));
        QCOMPARE(shown.value(QStringLiteral("data")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("buyer a"));

        s.send(purchase(QStringLiteral("b"), 2));
        QVERIFY(waitFor([&] { return ui->tableWidget_list->rowCount() == 2; }));
        QCOMPARE(cell(ui->tableWidget_list, 1, 0), QStringLiteral("2"));
        QCOMPARE(ui->tableWidget_order->rowCount(), 3);
        s.window()->sendLotteryQueue();
        QVERIFY(waitFor([&] { return !s.frames(QStringLiteral("lotteryqueue")).isEmpty(); }));
        const QJsonArray queue = QJsonDocument::fromJson(s.frames(QStringLiteral("lotteryqueue")).first().toUtf8())
                                     .object().value(QStringLiteral("data")).toObject().value(QStringLiteral("queue")).toArray();
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue.at(1).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("p-b"));
        QCOMPARE(queue.at(1).toObject().value(QStringLiteral("num")).toString(), QStringLiteral("3"));

        // Relayed by the console during the draw: the ticket replaces it all.
        const QString relayedOrder = LotteryWsProtocol::ticketOrderFrame(
            LotteryWsProtocol::dataOf(purchase(QStringLiteral("r"), 2)),
            LotteryWsProtocol::tickets(LotteryWsProtocol::dataOf(purchase(QStringLiteral("r"), 2))).at(1), 2, 2);
        s.send(LotteryWsProtocol::liveRepeater(QStringLiteral("0"), QStringLiteral("anchor"), QStringLiteral("staff-1"), relayedOrder));
        QVERIFY(waitFor([&] { return cell(ui->tableWidget_list, 0, 1) == QLatin1String("p-r"); }));
        QCOMPARE(s.window()->orderQueue().size(), 1);
        QCOMPARE(ui->tableWidget_list->rowCount(), 1);
        QCOMPARE(ui->tableWidget_order->rowCount(), 1);
        QCOMPARE(cell(ui->tableWidget_order, 0, 1), QStringLiteral("r-2"));

        // Leaving empties the view; the next direct order starts clean.
        s.window()->on_pushButton_clicked();
        QCOMPARE(ui->tableWidget_list->rowCount(), 0);
        QVERIFY(ui->label_name->isHidden());
        s.send(purchase(QStringLiteral("c"), 1));
        QVERIFY(waitFor([&] { return cell(ui->tableWidget_list, 0, 1) == QLatin1String("p-c"); }));
        QCOMPARE(ui->tableWidget_list->rowCount(), 1);
        QCOMPARE(s.window()->purchaserRow(), 0);
    }

    // The window made active, as the clerk's scanner needs it.
    static bool activate(LotteryCenterVelmar *window)
    {
        window->show();
        QApplication::setActiveWindow(window);
        return waitFor([&] { return window->isActiveWindow(); });
    }

    // A ticket drawn before fills its row, relays its old result and moves
    // on without a scan. An old result that cannot be read counts as 0, so
    // the console never reports a prize of -1 for it.
    void drawnBeforeMovesOn_data()
    {
        QTest::addColumn<QString>("oldResult");
        QTest::addColumn<QString>("column4");
        QTest::addColumn<QString>("relayed");
        QTest::newRow("prize") << "1500" << tableText("LClottery").arg(15) << "1500";
        QTest::newRow("unreadable") << "lots" << tableText("LCunlottery") << "0";
    }
    void drawnBeforeMovesOn()
    {
        QFETCH(QString, oldResult);
        QFETCH(QString, column4);
        QFETCH(QString, relayed);
        Session s(&hub, business, "drawn");
        QVERIFY(s.online());
        CenterTest::Boxes boxes;
        LYTest::LYFakeLotteryProxy &proxy = s.centre->proxy;
        proxy.markDrawn(QStringLiteral("L1"), oldResult, QStringLiteral("drawn"));
        LotteryCenterUi *ui = s.window()->ui();
        s.send(purchase(QStringLiteral("a"), 2));
        QVERIFY(waitFor([&] { return s.window()->ticketRow() == 1 && s.window()->state() == 1; }));
        QCOMPARE(cell(ui->tableWidget_order, 0, 3), QStringLiteral("drawn:a-1"));
        QCOMPARE(cell(ui->tableWidget_order, 0, 4), column4);
        QCOMPARE(boxes.shown, QStringList{tableText("LTips") + QStringLiteral("|drawn:a-1")});
        QCOMPARE(proxy.count(QStringLiteral("/verify")), 2);
        QVERIFY(waitFor([&] { return !s.frames(QStringLiteral("lotteryqueue")).isEmpty(); }));
        QCOMPARE(s.results(QStringLiteral("lottery_no")), QStringList{QStringLiteral("L1")});
        QCOMPARE(s.results(QStringLiteral("lottery_result")), QStringList{relayed});
        QCOMPARE(s.window()->orderQueue().size(), 1);
    }

    // A whole ticket: number code, security code, award, photo, upload,
    // host messages and the relay; the order then ends.
    void fullTicket()
    {
        Session s(&hub, business, "full");
        QVERIFY(s.online());
        CenterTest::Boxes boxes;
        LYTest::LYFakeLotteryProxy &proxy = s.centre->proxy;
        proxy.setPrize(QStringLiteral("L1"), QStringLiteral("1999"));
        LotteryCenterVelmar *w = s.window();
        LotteryCenterUi *ui = w->ui();
        s.send(purchase(QStringLiteral("f"), 1));
        QVERIFY(waitFor([&] { return w->state() == 1; }));
        QVERIFY(activate(w));

        scan(w, QStringLiteral("QR-0123456789A")); // 14 characters
        QTest::qWait(200);
        QCOMPARE(proxy.count(QStringLiteral("/check")), 0);
        QCOMPARE(w->state(), 1);

        const QString code = QStringLiteral("QR-0123456789AB");
        scan(w, code);
        QVERIFY(waitFor([&] { return w->state() == 2; }));
        QCOMPARE(cell(ui->tableWidget_order, 0, 3), code);
        QVERIFY(w->lampDone(LotteryCenterVelmar::TicketLamp));
        QVERIFY(!w->lampDone(LotteryCenterVelmar::ResultLamp));

        scan(w, QStringLiteral("SE-") + code + QStringLiteral("-77")); // the code anywhere inside
        QVERIFY(waitFor([&] { return w->orderQueue().isEmpty(); }));
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(cell(ui->tableWidget_order, 0, 4), tableText("LClottery").arg(19));
        QVERIFY(w->lampDone(LotteryCenterVelmar::ResultLamp));
        QVERIFY(w->lampDone(LotteryCenterVelmar::PhotoLamp));
        const QJsonObject award = proxy.lastBody(QStringLiteral("/award"));
        QCOMPARE(award.value(QStringLiteral("data")).toObject().value(QStringLiteral("channel_purchaser_id")).toString(),
                 QStringLiteral("p-f"));
        QCOMPARE(proxy.count(QStringLiteral("/result")), 1);
        const QByteArray picture = proxy.pictures().value(0);
        QVERIFY(picture.startsWith("\xFF\xD8"));
        QFile photo(CenterFiles::screenshotPath(QStringLiteral("f-1")));
        QVERIFY(photo.open(QIODevice::ReadOnly));
        QCOMPARE(photo.readAll(), picture);
        QCOMPARE(hostMethods(s.centre->block), (QStringList{"showPurchaserInfo", "showLuckyInfo"}));
        QVERIFY(waitFor([&] { return !s.frames(QStringLiteral("lotteryqueue")).isEmpty(); }));
        QCOMPARE(s.results(QStringLiteral("lottery_result")), QStringList{QStringLiteral("1999")});
        QCOMPARE(s.results(QStringLiteral("lottery_qrcode")), QStringList{code});
        QCOMPARE(s.results(QStringLiteral("lottery_image")), QStringList{QString()}); // the relay carries no picture
        QCOMPARE(w->state(), 0);
    }

    // Two orders drawn through: each /result moves the ticket row down and
    // verifies the next ticket, the last one moves to the next order. A
    // failed upload is shown with its order number and the draw goes on.
    void ordersDrawnThrough()
    {
        Session s(&hub, business, "through");
        QVERIFY(s.online());
        CenterTest::Boxes boxes;
        LYTest::LYFakeLotteryProxy &proxy = s.centre->proxy;
        for (int i = 0; i < 3; ++i)
            proxy.queue(QStringLiteral("/result"), LYTest::LYHttpAnswer::make(500, "down"));
        LotteryCenterVelmar *w = s.window();
        LotteryCenterUi *ui = w->ui();
        s.send(purchase(QStringLiteral("a"), 3));
        QVERIFY(waitFor([&] { return w->state() == 1; }));
        s.send(purchase(QStringLiteral("b"), 1));
        QVERIFY(waitFor([&] { return ui->tableWidget_list->rowCount() == 2; }));
        s.centre->block.takeContent();
        const QStringList drawn{"a-1", "a-2", "a-3", "b-1"};
        for (int t = 0; t < drawn.size(); ++t) {
            const QString code = QStringLiteral("QR-%1-0123456789").arg(t);
            QVERIFY(waitFor([&] { return w->state() == 1; }));
            QCOMPARE(cell(ui->tableWidget_order, w->ticketRow(), 1), drawn.at(t));
            QVERIFY(activate(w));
            scan(w, code);
            QVERIFY(waitFor([&] { return w->state() == 2; }));
            QVERIFY(activate(w));
            scan(w, code + QStringLiteral("-SE"));
            QVERIFY(waitFor([&] { return proxy.count(QStringLiteral("/award")) == t + 1; }));
            QVERIFY(waitFor([&] { return w->state() != 3; }));
        }
        QVERIFY(waitFor([&] { return w->orderQueue().isEmpty(); }));
        QCOMPARE(boxes.shown, QStringList{tableText("LTips") + QLatin1Char('|') + tableText("LProxyError") + QStringLiteral(":a-1")});
        QStringList awarded;
        for (const LYTest::LYHttpRequest &r : proxy.requests(QStringLiteral("/award")))
            awarded.append(QJsonDocument::fromJson(r.body).object().value(QStringLiteral("data")).toObject()
                               .value(QStringLiteral("channel_purchaser_id")).toString());
        QCOMPARE(awarded, (QStringList{"p-a", "p-a", "p-a", "p-b"}));
        QCOMPARE(w->purchaserRow(), 1);
        QVERIFY(waitFor([&] { return s.results(QStringLiteral("order_no")).size() >= drawn.size(); }));
        QCOMPARE(s.results(QStringLiteral("order_no")), drawn);
        // The next purchaser is not announced again.
        QCOMPARE(hostMethods(s.centre->block), (QStringList{"showLuckyInfo", "showLuckyInfo", "showLuckyInfo", "showLuckyInfo"}));
    }

    // A relayed order replaces the ticket while its award is under way: the
    // late prize is dropped, nothing is uploaded for it, the new ticket is
    // drawn from a clean view.
    void relayedOrderDuringAward()
    {
        Session s(&hub, business, "midaward");
        QVERIFY(s.online());
        CenterTest::Boxes boxes;
        LYTest::LYFakeLotteryProxy &proxy = s.centre->proxy;
        LYTest::LYHttpAnswer slow = LYTest::LYHttpAnswer::make(200, R"({"code":"0","result":"500","msg":""})", "application/json");
        slow.pieceSize = 8;
        slow.pieceDelayMs = 50;
        proxy.queue(QStringLiteral("/award"), slow);
        LotteryCenterVelmar *w = s.window();
        LotteryCenterUi *ui = w->ui();
        const QString code = QStringLiteral("QR-0123456789AB");
        QVERIFY(s.atSecurityCode(QStringLiteral("m"), code));
        QTimer::singleShot(0, [&] {
            const QString data = LotteryWsProtocol::dataOf(purchase(QStringLiteral("n"), 1));
            s.send(LotteryWsProtocol::liveRepeater(QStringLiteral("0"), QStringLiteral("anchor"), QStringLiteral("staff-1"),
                                                   LotteryWsProtocol::ticketOrderFrame(data, LotteryWsProtocol::tickets(data).at(0), 1, 1)));
        });
        scan(w, code); // returns when the award has
        QVERIFY(proxy.count(QStringLiteral("/award")) >= 1);
        QVERIFY(waitFor([&] { return cell(ui->tableWidget_order, 0, 1) == QLatin1String("n-1") && w->state() == 1; }));
        QTest::qWait(300);
        QCOMPARE(proxy.count(QStringLiteral("/result")), 0);
        QCOMPARE(cell(ui->tableWidget_order, 0, 4), QString());
        QCOMPARE(w->orderQueue().size(), 1);
        QVERIFY(boxes.shown.isEmpty());
    }

    // The service drops the connection in the middle of a ticket: the
    // session comes back and reports online and free again, the ticket is
    // drawn to its end, and its result reaches the service once, also when
    // the service takes no connection until after the relay was sent.
    void connectionDroppedMidTicket_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("at the number code") << "code";
        QTest::newRow("during the award") << "award";
        QTest::newRow("away until after the relay") << "outage";
    }
    void connectionDroppedMidTicket()
    {
        QFETCH(QString, when);
        Session s(&hub, business, "dropmid");
        QVERIFY(s.online());
        CenterTest::Boxes boxes;
        LYTest::LYFakeLotteryProxy &proxy = s.centre->proxy;
        LYTest::LYHttpAnswer slow = LYTest::LYHttpAnswer::make(200, R"({"code":"0","data":{"prize":"500"}})", "application/json");
        slow.pieceSize = 8;
        slow.pieceDelayMs = 100; // the drop is seen well before the relay
        proxy.queue(QStringLiteral("/award"), slow);
        QSignalSpy dropped(&s.centre->events, &ILiveEvent::ConnectFailure);
        LotteryCenterVelmar *w = s.window();
        const QString code = QStringLiteral("QR-0123456789AB");
        QVERIFY(s.atSecurityCode(QStringLiteral("d"), code));
        s.centre->block.takeContent();
        auto drop = [&] {
            if (when == QLatin1String("outage"))
                s.service.server().setMode(LYTest::LYFakeWsServer::Mode::Refuse);
            s.service.server().closeClients();
        };
        if (when == QLatin1String("award")) {
            QTimer::singleShot(0, drop); // runs while the award waits
        } else {
            drop();
            QVERIFY(waitFor([&] { return dropped.count() == 1; }));
        }
        QVERIFY(activate(w));
        scan(w, code + QStringLiteral("-SE"));
        QVERIFY(waitFor([&] { return w->orderQueue().isEmpty() && w->state() == 0; }));
        if (when == QLatin1String("outage")) {
            // The relay was handed over and could not go out: it waits.
            QVERIFY(waitFor([&] { return dropped.count() >= 2 && s.centre->events.queued() >= 1; }));
            QVERIFY(s.results(QStringLiteral("order_no")).isEmpty());
            s.service.server().setMode(LYTest::LYFakeWsServer::Mode::Accept);
        }
        // One reconnect, heard as a connection and as a reconnect: each
        // reports online and free.
        QVERIFY(waitFor([&] { return s.frames(QStringLiteral("reportFree")).size() == 3; }));
        QVERIFY(waitFor([&] { return !s.results(QStringLiteral("order_no")).isEmpty(); }));
        QTest::qWait(300);
        QCOMPARE(s.results(QStringLiteral("order_no")), QStringList{QStringLiteral("d-1")});
        QCOMPARE(s.results(QStringLiteral("lottery_result")), QStringList{QStringLiteral("500")});
        QCOMPARE(s.frames(QStringLiteral("LiveReportOnline")).size(), 3);
        QCOMPARE(s.frames(QStringLiteral("reportFree")).size(), 3);
        QCOMPARE(s.service.tokens(), (QStringList{"ws-token", "ws-token"}));
        QCOMPARE(proxy.count(QStringLiteral("/result")), 1);
        QCOMPARE(hostMethods(s.centre->block), QStringList{QStringLiteral("showLuckyInfo")});
        QVERIFY(boxes.shown.isEmpty());
    }

    // Only a burst ending in Return in the active window is a scan; Space
    // empties the buffer first.
    void scannerInput_data()
    {
        QTest::addColumn<QString>("burst");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("sent");
        QTest::newRow("15 characters") << "QR-0123456789AB" << true << true;
        QTest::newRow("space in the burst") << "QR-0123456789AB " << true << false;
        QTest::newRow("inactive window") << "QR-0123456789AB" << false << false;
    }
    void scannerInput()
    {
        QFETCH(QString, burst);
        QFETCH(bool, active);
        QFETCH(bool, sent);
        Session s(&hub, business, "scanner");
        QVERIFY(s.online());
        LotteryCenterVelmar *w = s.window();
        s.send(purchase(QStringLiteral("k"), 1));
        QVERIFY(waitFor([&] { return w->state() == 1; }));
        if (active) {
            QVERIFY(activate(w));
        } else {
            w->show();
            QApplication::setActiveWindow(nullptr);
            QVERIFY(waitFor([&] { return !w->isActiveWindow() && !w->form()->isActiveWindow(); }));
        }
        for (const QChar ch : burst) {
            QKeyEvent key(QEvent::KeyPress, ch == QLatin1Char(' ') ? Qt::Key_Space : 0, Qt::NoModifier, QString(ch));
            w->keyInput(&key);
        }
        if (!burst.endsWith(QLatin1Char(' '))) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            w->keyInput(&enter);
        }
        if (sent) {
            QVERIFY(waitFor([&] { return s.centre->proxy.count(QStringLiteral("/check")) == 1; }));
        } else {
            QTest::qWait(200);
            QCOMPARE(s.centre->proxy.count(QStringLiteral("/check")), 0);
            QCOMPARE(w->state(), 1);
        }
        QVERIFY(w->scanBuffer().isEmpty());
    }

    // Refusals and failures send the clerk back to the number code.
    void ticketRestarts_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("awards");
        QTest::newRow("known code") << "known" << QStringList{"|known code"} << 0;
        QTest::newRow("security code without the number code")
            << "mismatch" << QStringList{"LCQrCodeError", "LCTelInfo"} << 0;
        QTest::newRow("award refused") << "refused" << QStringList{"busy|busy", "LCTelInfo"} << 3;
        QTest::newRow("prize below -1") << "negative" << QStringList{"LCTelInfo"} << 3; // each a failed attempt
        QTest::newRow("proxy silent at the award") << "silent" << QStringList{"LCTelInfo"} << 3;
    }
    void ticketRestarts()
    {
        QFETCH(QString, case_);
        QFETCH(QStringList, texts);
        QFETCH(int, awards);
        int clockTicks = 0; // the window's own clock, to see its events turn
        Session s(&hub, business, "restart", 0, [&clockTicks](LotteryCenterOptions &o) {
            o.proxy.awardTimeoutMs = 1500;
            o.now = [&clockTicks] {
                ++clockTicks;
                return QDateTime::currentDateTime();
            };
        });
        QVERIFY(s.online());
        CenterTest::Boxes boxes;
        LYTest::LYFakeLotteryProxy &proxy = s.centre->proxy;
        const QString code = QStringLiteral("QR-0123456789AB");
        if (case_ == QLatin1String("known"))
            proxy.markKnownCode(code, QStringLiteral("known code"));
        if (case_ == QLatin1String("refused"))
            proxy.setFixed(QStringLiteral("/award"), LYTest::LYHttpAnswer::make(200, R"({"code":"1","msg":"busy"})", "application/json"));
        if (case_ == QLatin1String("negative"))
            proxy.setPrize(QStringLiteral("L1"), QStringLiteral("-5"));
        if (case_ == QLatin1String("silent"))
            proxy.setFixed(QStringLiteral("/award"), LYTest::LYHttpAnswer::stall());
        LotteryCenterVelmar *w = s.window();
        s.send(purchase(QStringLiteral("r"), 1));
        QVERIFY(waitFor([&] { return w->state() == 1; }));
        QVERIFY(activate(w));
        scan(w, code);
        if (case_ != QLatin1String("known")) {
            QVERIFY(waitFor([&] { return w->state() == 2; }));
            QVERIFY(activate(w));
            const int ticksBefore = clockTicks;
            scan(w, case_ == QLatin1String("mismatch") ? QStringLiteral("SE-0000000000000") : code + QStringLiteral("-SE"));
            // Three silent attempts of 1.5 s each, the clock ticking once a
            // second (a blocked window would catch up with one tick at most).
            if (case_ == QLatin1String("silent"))
                QVERIFY2(clockTicks - ticksBefore >= 2, qPrintable(QString::number(clockTicks - ticksBefore)));
        }
        QStringList expected;
        for (const QString &t : texts)
            expected.append(t.contains(QLatin1Char('|')) ? (t.startsWith(QLatin1Char('|')) ? tableText("LTips") + t : t)
                                                        : tableText("LTips") + QLatin1Char('|') + tableText(t.toLatin1().constData()));
        QVERIFY(waitFor([&] { return boxes.shown.size() == expected.size(); }, 20000));
        QCOMPARE(boxes.shown, expected);
        QVERIFY(waitFor([&] { return w->state() == 1; }));
        LotteryCenterUi *ui = w->ui();
        QCOMPARE(cell(ui->tableWidget_order, 0, 3), QString());
        QCOMPARE(cell(ui->tableWidget_order, 0, 4), QString());
        QVERIFY(!w->lampDone(LotteryCenterVelmar::TicketLamp));
        QCOMPARE(proxy.count(QStringLiteral("/award")), awards);
        QCOMPARE(proxy.count(QStringLiteral("/result")), 0);
        QVERIFY(!hostMethods(s.centre->block).contains(QStringLiteral("showLuckyInfo")));
        QCOMPARE(w->orderQueue().size(), 1);
    }

    // The window closed while the proxy holds an award (an attempt's time-out
    // outlasting the watch's limit): the award's worker is stopped and joined
    // at once, whether the window is deleted under the waiting award or the
    // program quits; nothing of the ticket is uploaded or announced
    // afterwards.
    void closedDuringAward_data()
    {
        QTest::addColumn<bool>("deleteWindow");
        QTest::newRow("window deleted") << true;
        QTest::newRow("program quits") << false;
    }
    void closedDuringAward()
    {
        QFETCH(bool, deleteWindow);
        Session s(&hub, business, "closeaward", 0,
                  [](LotteryCenterOptions &o) { o.proxy.awardTimeoutMs = LYTest::LYCallWatch::kOutlastsMs; });
        QVERIFY(s.online());
        CenterTest::Boxes boxes;
        LYTest::LYFakeLotteryProxy &proxy = s.centre->proxy;
        proxy.setFixed(QStringLiteral("/award"), LYTest::LYHttpAnswer::stall());
        QPointer<LotteryCenterVelmar> w = s.window();
        const QString code = QStringLiteral("QR-0123456789AB");
        QVERIFY(s.atSecurityCode(QStringLiteral("c"), code));
        s.centre->block.takeContent();

        QElapsedTimer sinceClose;
        qint64 scanEnded = -1;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] {
            if (proxy.count(QStringLiteral("/award")) < 1 || sinceClose.isValid())
                return;
            sinceClose.start();
            w->close();
            if (deleteWindow)
                s.centre->window.reset();
            else
                QCoreApplication::exit(0);
        });
        probe.start(20);
        QTimer::singleShot(0, [&] {
            scan(w, code + QStringLiteral("-SE")); // returns when the award has
            scanEnded = sinceClose.isValid() ? sinceClose.elapsed() : -1;
            QCoreApplication::exit(0);
        });
        // As the program runs.
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([] { QCoreApplication::exec(); }),
                 "the close waited out the award's attempt");
        probe.stop();
        QVERIFY2(scanEnded >= 0, "the scan did not end after the close");
        qInfo("the scan ended %lld ms after the close", scanEnded);
        QCOMPARE(w.isNull(), deleteWindow);
        QTest::qWait(300);
        QCOMPARE(proxy.count(QStringLiteral("/award")), 1);
        QCOMPARE(proxy.count(QStringLiteral("/result")), 0);
        QVERIFY(!hostMethods(s.centre->block).contains(QStringLiteral("showLuckyInfo")));
    }

    // Closing in a room waits for the leave, but never longer than its
    // bound, and a refused quit report ends the wait at once. An answer, or
    // a refusal, ends the wait while its bound, far longer, still runs.
    void closingWaitsForTheLeave_data()
    {
        QTest::addColumn<QString>("quitReport");
        QTest::addColumn<int>("leaveWaitMs");
        QTest::newRow("answered") << "ok" << LYTest::LYCallWatch::kOutlastsMs;
        QTest::newRow("refused") << "refused" << LYTest::LYCallWatch::kOutlastsMs;
        QTest::newRow("silent") << "stall" << 2500;
    }
    void closingWaitsForTheLeave()
    {
        QFETCH(QString, quitReport);
        QFETCH(int, leaveWaitMs);
        LYTest::LYFakeBusinessServer server;
        QVERIFY(server.listen());
        Session s(&hub, server, "close", 0, [leaveWaitMs](LotteryCenterOptions &o) { o.leaveWaitMs = leaveWaitMs; });
        QVERIFY(s.online());
        const std::uint32_t room = nextRoom++;
        LYTest::LYFakeAnchorRoom anchor(&hub, room);
        QVERIFY(waitFor([&] { return s.window()->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
        QVERIFY(s.join(room));
        if (quitReport == QLatin1String("refused"))
            server.setError(QStringLiteral("live"), QStringLiteral("reportmemid"), 70, QStringLiteral("no"));
        else if (quitReport == QLatin1String("stall"))
            server.stall(QStringLiteral("live"), QStringLiteral("reportmemid"));
        CenterTest::Boxes boxes;
        QElapsedTimer t;
        t.start();
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { s.window()->close(); }),
                 "the close waited out the leave's bound");
        const qint64 took = t.elapsed();
        if (quitReport == QLatin1String("ok"))
            QVERIFY(!hub.members(room).contains(QStringLiteral("clerk-staff-1")));
        // Silent: the bound ends the wait, never sooner (a lower bound only,
        // which a loaded machine cannot break).
        if (quitReport == QLatin1String("stall"))
            QVERIFY2(took >= 2400, qPrintable(QString::number(took)));
        QVERIFY(waitFor([&] { return server.calls().contains(QStringLiteral("account/logout")); }));
    }

    // The anchor's picture: kept in the image folder under the nickname and
    // the address's last four characters, replaced on a second join; a
    // nickname with separators stays inside the folder.
    void anchorPicture_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "主播A" << "/a.png" << "主播A.png";
        QTest::newRow("long extension") << "B" << "/b.jpeg" << "Bjpeg";
        QTest::newRow("separators") << "..\\x/y" << "/c.png" << ".._x_y.png";
    }
    void anchorPicture()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, path);
        QFETCH(QString, file);
        LYTest::LYFakeHttpServer images;
        QVERIFY(images.listen());
        const QByteArray png = LYTest::png(40, 20);
        images.setHandler([png](const LYTest::LYHttpRequest &) { return LYTest::LYHttpAnswer::make(200, png, "image/png"); });
        Session s(&hub, business, "avatar");
        QVERIFY(s.online());
        const std::uint32_t room = nextRoom++;
        LYTest::LYFakeAnchorRoom anchor(&hub, room);
        const QString address = images.urlText(path);
        for (int round = 0; round < 2; ++round) {
            s.window()->resetDrawView();
            s.window()->joinAnchorRoom(invitation(QStringLiteral("staff-1"), QString::number(room), nickname, address));
            QVERIFY(waitFor([&] { return !s.window()->ui()->label_user_icon->pixmap(Qt::ReturnByValue).isNull()
                                          && s.window()->ui()->label_user_icon->pixmap(Qt::ReturnByValue).toImage().pixel(17, 17) == qRgb(255, 0, 0); }));
        }
        const QDir folder(CenterFiles::imageFolder());
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{file});
        QCOMPARE(QFileInfo(folder.filePath(file)).size(), qint64(png.size()));
    }
};

LY_TEST_MAIN(TestKTLotteryCenterSession)
#include "tst_KTLotteryCenterSession.moc"
