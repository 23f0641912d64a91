/*
 * Drives a lottery centre window through whole tickets against fake servers and checks what the
 * clerk, the host program, the proxy and the live service each get to see. Each test opens a
 * Session under its own name, brings it online, feeds it purchase frames and key bursts, then
 * reads tables, lamps, request counts and received frames. The window's state() is the sync point:
 * 1 is awaited before the number code, 2 before the security code, and 0 is left once the queue
 * has run out. Work runs through the event loop, so results are awaited, while several absences
 * are checked after a fixed pause.
 */
#include "CenterSession.h"
#include "LYTestMain.h"

using namespace CenterTest;

// A slot with a matching _data slot runs once per row. Each run builds a new Session on its stack,
// so runs share nothing here but the hub and the business server; what a test sets on its proxy or
// service is set through its own Session.
class TestKTLotteryCenterTickets : public QObject
{
    Q_OBJECT

    ILiveFakeHub hub;
    LYTest::LYFakeBusinessServer business;

private slots:
    // Runs before the tests, so the server is listening by the time the first Session is handed
    // it. If this check fails, Qt Test does not run the test functions at all.
    void initTestCase()
    {
        QVERIFY(business.listen());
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
        // Sent ahead of the order for this clerk on purpose: once a has been queued, x has had its
        // turn as well, so a queue of exactly 1 shows that x was dropped without a pause to prove
        // it.
        s.send(purchase(QStringLiteral("x"), 2, QStringLiteral("someone-else")));
        s.send(purchase(QStringLiteral("a"), 3));
        QVERIFY(waitFor([&] { return s.window()->orderQueue().size() == 1; }));
        // Three tickets give three rows. Ticket numbers count from 1 and rows from 0, so row 1
        // holds a-2.
        QCOMPARE(ui->tableWidget_order->rowCount(), 3);
        QCOMPARE(cell(ui->tableWidget_order, 1, 1), QStringLiteral("a-2"));
        QCOMPARE(cell(ui->tableWidget_order, 0, 2), QStringLiteral("10"));
        QCOMPARE(cell(ui->tableWidget_list, 0, 1), QStringLiteral("p-a"));
        QCOMPARE(ui->label_totalNum->text(), QStringLiteral("3"));
        QVERIFY(!ui->label_name->isHidden());
        // Taking the content covers everything written to the host block so far. A single object
        // means that a was announced once and x not at all.
        const QList<QByteArray> host = LYTest::LYFakeHostBlock::splitObjects(s.centre->block.takeContent());
        QCOMPARE(host.size(), 1);
        const QJsonObject shown = QJsonDocument::fromJson(host.first()).object();
        QCOMPARE(shown.value(QStringLiteral("method")).toString(), QStringLiteral("showPurchaserInfo"));
        QCOMPARE(shown.value(QStringLiteral("data")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("buyer a"));

        s.send(purchase(QStringLiteral("b"), 2));
        QVERIFY(waitFor([&] { return ui->tableWidget_list->rowCount() == 2; }));
        QCOMPARE(cell(ui->tableWidget_list, 1, 0), QStringLiteral("2"));
        // Still the three tickets of a: an order that waits behind another gets a purchaser row,
        // but its tickets stay out of the ticket table until its turn.
        QCOMPARE(ui->tableWidget_order->rowCount(), 3);
        // Called directly, so the queue frame goes out now instead of after a drawn ticket.
        s.window()->sendLotteryQueue();
        QVERIFY(waitFor([&] { return !s.frames(QStringLiteral("lotteryqueue")).isEmpty(); }));
        const QJsonArray queue = QJsonDocument::fromJson(s.frames(QStringLiteral("lotteryqueue")).first().toUtf8())
                                     .object().value(QStringLiteral("data")).toObject().value(QStringLiteral("queue")).toArray();
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue.at(1).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("p-b"));
        // The figure is sent as a string, and it is neither b's place in the list, shown as 2
        // above, nor its ticket count, which is also 2.
        QCOMPARE(queue.at(1).toObject().value(QStringLiteral("num")).toString(), QStringLiteral("3"));

        // Relayed by the console during the draw: the ticket replaces it all.
        const QString relayedOrder = LotteryWsProtocol::ticketOrderFrame(
            LotteryWsProtocol::dataOf(purchase(QStringLiteral("r"), 2)),
            LotteryWsProtocol::tickets(LotteryWsProtocol::dataOf(purchase(QStringLiteral("r"), 2))).at(1), 2, 2);
        // The relayed frame names only the second ticket of r, at index 1, although the order has
        // two. That is why the checks below find one row holding r-2, and one queued order where a
        // and b stood.
        s.send(LotteryWsProtocol::liveRepeater(QStringLiteral("0"), QStringLiteral("anchor"), QStringLiteral("staff-1"), relayedOrder));
        QVERIFY(waitFor([&] { return cell(ui->tableWidget_list, 0, 1) == QLatin1String("p-r"); }));
        QCOMPARE(s.window()->orderQueue().size(), 1);
        QCOMPARE(ui->tableWidget_list->rowCount(), 1);
        QCOMPARE(ui->tableWidget_order->rowCount(), 1);
        QCOMPARE(cell(ui->tableWidget_order, 0, 1), QStringLiteral("r-2"));

        // Leaving empties the view; the next direct order starts clean.
        s.window()->on_pushButton_clicked();
        // Read without a wait: the slot has emptied the tables by the time it returns.
        QCOMPARE(ui->tableWidget_list->rowCount(), 0);
        QVERIFY(ui->label_name->isHidden());
        s.send(purchase(QStringLiteral("c"), 1));
        QVERIFY(waitFor([&] { return cell(ui->tableWidget_list, 0, 1) == QLatin1String("p-c"); }));
        QCOMPARE(ui->tableWidget_list->rowCount(), 1);
        // Row 0 shows that the row index was reset together with the list. An index kept from the
        // earlier orders would point past the only purchaser.
        QCOMPARE(s.window()->purchaserRow(), 0);
    }


    // A ticket drawn before fills its row, relays its old result and moves
    // on without a scan. An old result that cannot be read counts as 0, so
    // the console never reports a prize of -1 for it.
    void drawnBeforeMovesOn_data()
    {
        QTest::addColumn<QString>("oldResult");
        QTest::addColumn<QString>("column4");
        QTest::addColumn<QString>("relayed");
        // The table shows the result divided by 100, 1500 as 15, while the relay carries the raw
        // 1500.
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
        // Must be set before the order goes out, because the window verifies the first ticket as
        // soon as the order is shown, with no input from the clerk.
        proxy.markDrawn(QStringLiteral("L1"), oldResult, QStringLiteral("drawn"));
        LotteryCenterUi *ui = s.window()->ui();
        s.send(purchase(QStringLiteral("a"), 2));
        // Both conditions are needed: the row can already be 1 while the second ticket is still
        // being verified, and state 1 says that it is ready for its number code.
        QVERIFY(waitFor([&] { return s.window()->ticketRow() == 1 && s.window()->state() == 1; }));
        QCOMPARE(cell(ui->tableWidget_order, 0, 3), QStringLiteral("drawn:a-1"));
        QCOMPARE(cell(ui->tableWidget_order, 0, 4), column4);
        QCOMPARE(boxes.shown, QStringList{tableText("LTips") + QStringLiteral("|drawn:a-1")});
        // One request for a-1, found drawn, and one for a-2, which the window moved on to by
        // itself.
        QCOMPARE(proxy.count(QStringLiteral("/verify")), 2);
        QVERIFY(waitFor([&] { return !s.frames(QStringLiteral("lotteryqueue")).isEmpty(); }));
        QCOMPARE(s.results(QStringLiteral("lottery_no")), QStringList{QStringLiteral("L1")});
        QCOMPARE(s.results(QStringLiteral("lottery_result")), QStringList{relayed});
        // The order stays queued, since a-2 has yet to be drawn.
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
        // Keys count as a scan only in the active window, as scannerInput checks, so each scan in
        // these tests needs the window activated first.
        QVERIFY(activate(w));

        scan(w, QStringLiteral("QR-0123456789A")); // 14 characters
        // There is no event to wait for when nothing should happen; the pause gives a wrongly sent
        // request time to reach the proxy.
        QTest::qWait(200);
        QCOMPARE(proxy.count(QStringLiteral("/check")), 0);
        QCOMPARE(w->state(), 1);

        // Fifteen characters, one more than the burst refused above, and so the shortest that this
        // test shows to be accepted.
        const QString code = QStringLiteral("QR-0123456789AB");
        scan(w, code);
        QVERIFY(waitFor([&] { return w->state() == 2; }));
        QCOMPARE(cell(ui->tableWidget_order, 0, 3), code);
        QVERIFY(w->lampDone(LotteryCenterVelmar::TicketLamp));
        // The lamps light step by step: the number code lights the first, while the result lamp
        // has to wait for the award.
        QVERIFY(!w->lampDone(LotteryCenterVelmar::ResultLamp));

        scan(w, QStringLiteral("SE-") + code + QStringLiteral("-77")); // the code anywhere inside
        // The checks on award, photo, upload and host messages follow this wait without one of
        // their own, so they also hold the window to finishing those steps before the order leaves
        // the queue. Only the relay is awaited separately, as it still has to cross the socket.
        QVERIFY(waitFor([&] { return w->orderQueue().isEmpty(); }));
        QVERIFY(boxes.shown.isEmpty());
        // 1999 is shown as 19: the division by 100 drops the rest instead of rounding. The relay
        // below still carries 1999.
        QCOMPARE(cell(ui->tableWidget_order, 0, 4), tableText("LClottery").arg(19));
        QVERIFY(w->lampDone(LotteryCenterVelmar::ResultLamp));
        QVERIFY(w->lampDone(LotteryCenterVelmar::PhotoLamp));
        const QJsonObject award = proxy.lastBody(QStringLiteral("/award"));
        QCOMPARE(award.value(QStringLiteral("data")).toObject().value(QStringLiteral("channel_purchaser_id")).toString(),
                 QStringLiteral("p-f"));
        QCOMPARE(proxy.count(QStringLiteral("/result")), 1);
        const QByteArray picture = proxy.pictures().value(0);
        // FF D8 are the bytes a JPEG file starts with. The same bytes must also lie on disk under
        // the order number, so the upload and the saved photo cannot differ.
        QVERIFY(picture.startsWith("\xFF\xD8"));
        QFile photo(CenterFiles::screenshotPath(QStringLiteral("f-1")));
        QVERIFY(photo.open(QIODevice::ReadOnly));
        QCOMPARE(photo.readAll(), picture);
        QCOMPARE(hostMethods(s.centre->block), (QStringList{"showPurchaserInfo", "showLuckyInfo"}));
        QVERIFY(waitFor([&] { return !s.frames(QStringLiteral("lotteryqueue")).isEmpty(); }));
        QCOMPARE(s.results(QStringLiteral("lottery_result")), QStringList{QStringLiteral("1999")});
        QCOMPARE(s.results(QStringLiteral("lottery_qrcode")), QStringList{code});
        QCOMPARE(s.results(QStringLiteral("lottery_image")), QStringList{QString()}); // the relay carries no picture
        // With no order left the window rests in state 0 and does not ask for another number code.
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
        // All three failures are used up by a-1, whose upload is tried three times before it is
        // given up. With a single try per ticket, a-2 and a-3 would fail too, and the box check
        // below would find three entries instead of one.
        for (int i = 0; i < 3; ++i)
            proxy.queue(QStringLiteral("/result"), LYTest::LYHttpAnswer::make(500, "down"));
        LotteryCenterVelmar *w = s.window();
        LotteryCenterUi *ui = w->ui();
        s.send(purchase(QStringLiteral("a"), 3));
        QVERIFY(waitFor([&] { return w->state() == 1; }));
        s.send(purchase(QStringLiteral("b"), 1));
        QVERIFY(waitFor([&] { return ui->tableWidget_list->rowCount() == 2; }));
        // Throws away the announcement of purchaser a, so that the last check sees only what the
        // draw itself wrote to the host.
        s.centre->block.takeContent();
        const QStringList drawn{"a-1", "a-2", "a-3", "b-1"};
        for (int t = 0; t < drawn.size(); ++t) {
            // The loop index makes each code different while keeping it at 15 characters:
            // QR-0-0123456789 for the first ticket.
            const QString code = QStringLiteral("QR-%1-0123456789").arg(t);
            QVERIFY(waitFor([&] { return w->state() == 1; }));
            // The row is asked from the window because it starts over with each order: a-1 to a-3
            // stand in rows 0 to 2, then b-1 is in row 0 again.
            QCOMPARE(cell(ui->tableWidget_order, w->ticketRow(), 1), drawn.at(t));
            QVERIFY(activate(w));
            scan(w, code);
            QVERIFY(waitFor([&] { return w->state() == 2; }));
            QVERIFY(activate(w));
            scan(w, code + QStringLiteral("-SE"));
            QVERIFY(waitFor([&] { return proxy.count(QStringLiteral("/award")) == t + 1; }));
            // The award is counted when the request reaches the proxy, which can be before the
            // window has dealt with the answer. Leaving state 3 marks that as done, so the next
            // pass does not start in the middle of this ticket.
            QVERIFY(waitFor([&] { return w->state() != 3; }));
        }
        QVERIFY(waitFor([&] { return w->orderQueue().isEmpty(); }));
        QCOMPARE(boxes.shown, QStringList{tableText("LTips") + QLatin1Char('|') + tableText("LProxyError") + QStringLiteral(":a-1")});
        QStringList awarded;
        for (const LYTest::LYHttpRequest &r : proxy.requests(QStringLiteral("/award")))
            awarded.append(QJsonDocument::fromJson(r.body).object().value(QStringLiteral("data")).toObject()
                               .value(QStringLiteral("channel_purchaser_id")).toString());
        QCOMPARE(awarded, (QStringList{"p-a", "p-a", "p-a", "p-b"}));
        // The index stays on b's row after the queue has emptied; finishing the last order does
        // not reset it the way leaving does.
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
        // The body is 36 bytes, so it goes out in five pieces with 50 ms between them. That holds
        // the award open for about 200 ms, long enough for the relayed order to arrive in between.
        slow.pieceSize = 8;
        slow.pieceDelayMs = 50;
        proxy.queue(QStringLiteral("/award"), slow);
        LotteryCenterVelmar *w = s.window();
        LotteryCenterUi *ui = w->ui();
        const QString code = QStringLiteral("QR-0123456789AB");
        QVERIFY(s.atSecurityCode(QStringLiteral("m"), code));
        // Has to be queued before the scan, because scan() does not return until the award is
        // over. The timer fires inside that wait, when the event loop turns.
        QTimer::singleShot(0, [&] {
            const QString data = LotteryWsProtocol::dataOf(purchase(QStringLiteral("n"), 1));
            s.send(LotteryWsProtocol::liveRepeater(QStringLiteral("0"), QStringLiteral("anchor"), QStringLiteral("staff-1"),
                                                   LotteryWsProtocol::ticketOrderFrame(data, LotteryWsProtocol::tickets(data).at(0), 1, 1)));
        });
        scan(w, code); // returns when the award has
        QVERIFY(proxy.count(QStringLiteral("/award")) >= 1);
        QVERIFY(waitFor([&] { return cell(ui->tableWidget_order, 0, 1) == QLatin1String("n-1") && w->state() == 1; }));
        // Leaves time for an upload of m's late prize to show up before its absence is checked.
        QTest::qWait(300);
        QCOMPARE(proxy.count(QStringLiteral("/result")), 0);
        // The new ticket sits in the same row 0 that m had, so a prize handled too late would
        // appear in this very cell.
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
        // Counts the drop itself and also each refused attempt to reconnect, which is how the
        // outage row can wait for a second failure.
        QSignalSpy dropped(&s.centre->events, &ILiveEvent::ConnectFailure);
        LotteryCenterVelmar *w = s.window();
        const QString code = QStringLiteral("QR-0123456789AB");
        QVERIFY(s.atSecurityCode(QStringLiteral("d"), code));
        // Removes the purchaser announcement, leaving only the messages written after the drop for
        // the final check.
        s.centre->block.takeContent();
        auto drop = [&] {
            // Refusing comes before closing. The other way round, the session could reconnect in
            // the gap and the outage would never happen.
            if (when == QLatin1String("outage"))
                s.service.server().setMode(LYTest::LYFakeWsServer::Mode::Refuse);
            s.service.server().closeClients();
        };
        if (when == QLatin1String("award")) {
            QTimer::singleShot(0, drop); // runs while the award waits
        } else {
            drop();
            // In these rows the loss has been noticed before the security code is scanned, so the
            // whole award runs without the old connection.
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
        // A result sent twice would arrive shortly after the first; the pause lets it in, so the
        // exact lists below would catch it.
        QTest::qWait(300);
        QCOMPARE(s.results(QStringLiteral("order_no")), QStringList{QStringLiteral("d-1")});
        QCOMPARE(s.results(QStringLiteral("lottery_result")), QStringList{QStringLiteral("500")});
        QCOMPARE(s.frames(QStringLiteral("LiveReportOnline")).size(), 3);
        QCOMPARE(s.frames(QStringLiteral("reportFree")).size(), 3);
        // One token for each accepted connection, the first and the reconnect. Attempts refused
        // during the outage leave none.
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
        // This burst ends in the space, and the Return further down is then left out, so the
        // buffer has to be emptied by Space alone.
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
            // Both the window and its form are checked, as either one being active could let the
            // burst count as a scan.
            QVERIFY(waitFor([&] { return !w->isActiveWindow() && !w->form()->isActiveWindow(); }));
        }
        for (const QChar ch : burst) {
            // Ordinary characters come with key code 0, so the window has to take them from the
            // event's text; only Space and Return carry a real key code.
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
        // Holds for all rows: a burst that was sent, cut off by Space or typed into an inactive
        // window leaves nothing behind to be joined to the next scan.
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
        // Three awards, because a refusal is retried like a failure. The clerk sees the boxes
        // once, after the last attempt, and not once per attempt.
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
        // The options are changed before the window is made. The short time-out keeps the silent
        // row to about 4.5 s, three attempts of 1.5 s.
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
        // A known code is refused at the check, so that row never reaches state 2 and has no
        // security code to scan.
        if (case_ != QLatin1String("known")) {
            QVERIFY(waitFor([&] { return w->state() == 2; }));
            QVERIFY(activate(w));
            // Read just before the scan, which returns only after the last attempt, so the
            // difference counts the ticks during the award alone. About four fit into 4.5 s; two
            // are enough to pass.
            const int ticksBefore = clockTicks;
            scan(w, case_ == QLatin1String("mismatch") ? QStringLiteral("SE-0000000000000") : code + QStringLiteral("-SE"));
            // Three silent attempts of 1.5 s each, the clock ticking once a
            // second (a blocked window would catch up with one tick at most).
            if (case_ == QLatin1String("silent"))
                QVERIFY2(clockTicks - ticksBefore >= 2, qPrintable(QString::number(clockTicks - ticksBefore)));
        }
        QStringList expected;
        // Builds the box entries, written as title, bar, text. "busy|busy" is taken as it is,
        // "|known code" gets the LTips text as its title, and a bare key such as LCTelInfo gets
        // that title and is itself looked up in the text table.
        for (const QString &t : texts)
            expected.append(t.contains(QLatin1Char('|')) ? (t.startsWith(QLatin1Char('|')) ? tableText("LTips") + t : t)
                                                        : tableText("LTips") + QLatin1Char('|') + tableText(t.toLatin1().constData()));
        QVERIFY(waitFor([&] { return boxes.shown.size() == expected.size(); }, 20000));
        QCOMPARE(boxes.shown, expected);
        QVERIFY(waitFor([&] { return w->state() == 1; }));
        LotteryCenterUi *ui = w->ui();
        // Number code, result and lamp must all be cleared, or the restarted ticket would show
        // traces of the failed try.
        QCOMPARE(cell(ui->tableWidget_order, 0, 3), QString());
        QCOMPARE(cell(ui->tableWidget_order, 0, 4), QString());
        QVERIFY(!w->lampDone(LotteryCenterVelmar::TicketLamp));
        QCOMPARE(proxy.count(QStringLiteral("/award")), awards);
        QCOMPARE(proxy.count(QStringLiteral("/result")), 0);
        QVERIFY(!hostMethods(s.centre->block).contains(QStringLiteral("showLuckyInfo")));
        // The order is kept, so the clerk can scan the same ticket again.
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
        // With a time-out longer than the watch allows, the scan can only return in time if the
        // close itself ends the award; waiting for the attempt to run out would fail the test.
        Session s(&hub, business, "closeaward", 0,
                  [](LotteryCenterOptions &o) { o.proxy.awardTimeoutMs = LYTest::LYCallWatch::kOutlastsMs; });
        QVERIFY(s.online());
        CenterTest::Boxes boxes;
        LYTest::LYFakeLotteryProxy &proxy = s.centre->proxy;
        proxy.setFixed(QStringLiteral("/award"), LYTest::LYHttpAnswer::stall());
        // Turns null when the window is destroyed, which lets the test ask afterwards whether it
        // still exists; a plain pointer would be left dangling in the first row.
        QPointer<LotteryCenterVelmar> w = s.window();
        const QString code = QStringLiteral("QR-0123456789AB");
        QVERIFY(s.atSecurityCode(QStringLiteral("c"), code));
        s.centre->block.takeContent();

        QElapsedTimer sinceClose;
        // Stays -1 if the scan never returns, and is set to -1 again if it returns before the
        // close, so one check below covers both cases.
        qint64 scanEnded = -1;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] {
            // Polls until the award has reached the proxy, so the close lands in the middle of it.
            // The running timer also serves as a flag that keeps later ticks from closing a second
            // time.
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
        // Queued before the event loop starts, so the scan waits inside exec() and the probe can
        // fire under it.
        QTimer::singleShot(0, [&] {
            scan(w, code + QStringLiteral("-SE")); // returns when the award has
            scanEnded = sinceClose.isValid() ? sinceClose.elapsed() : -1;
            // Ends exec() in the row where the window is deleted, since the probe calls no exit
            // there. It also ends the run if the scan returns before the probe has acted.
            QCoreApplication::exit(0);
        });
        // As the program runs.
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([] { QCoreApplication::exec(); }),
                 "the close waited out the award's attempt");
        probe.stop();
        QVERIFY2(scanEnded >= 0, "the scan did not end after the close");
        qInfo("the scan ended %lld ms after the close", scanEnded);
        // Closing alone does not destroy the window: it is gone only in the row that resets its
        // owner.
        QCOMPARE(w.isNull(), deleteWindow);
        QTest::qWait(300);
        // Still one request, although a failed award is otherwise tried three times: the close
        // also ends the retries.
        QCOMPARE(proxy.count(QStringLiteral("/award")), 1);
        QCOMPARE(proxy.count(QStringLiteral("/result")), 0);
        QVERIFY(!hostMethods(s.centre->block).contains(QStringLiteral("showLuckyInfo")));
    }
};

// The moc include after this is needed because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would be missing at link time.
LY_TEST_MAIN(TestKTLotteryCenterTickets)
#include "tst_KTLotteryCenterTickets.moc"
