/*
 * Drives the lottery console by handing it service frames as text and checks what it does with
 * them. A purchase frame becomes numbered tickets in a queue, each co-host that joins takes the
 * next one, and a result retires the ticket it names and frees the co-host for another. What the
 * console keeps itself, such as its labels and ticket counts, can be read as soon as
 * recvWebSocketSlot() returns. What it sends to the service, to co-hosts or to the main program
 * arrives later and is waited for. Hand-outs need a room number, so most tests call setRoomID()
 * before the first co-host joins.
 */
#include "AnchorFixture.h"
#include "KTTranslation.h"
#include "LYModalDialogs.h"
#include "LYTestMain.h"
#include "UserListItem.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace AnchorTest;
using LYTest::waitFor;

namespace {

// The name must belong to a QLabel somewhere below w, since the pointer found is used at once.
QString labelText(QWidget *w, const char *name)
{
    return w->findChild<QLabel *>(QLatin1String(name))->text();
}

// The visible rows in layout order: their row numbers, "gap" for the picture.
QStringList shownRows(LiveAnchorWelfare *w)
{
    QStringList out;
    // Going through the layout gives the order the user sees, and findChildren() would not promise
    // that.
    auto *layout = w->findChild<QVBoxLayout *>(QStringLiteral("verticalLayoutUser"));
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *item = layout->itemAt(i)->widget();
        // A layout item that is a spacer or a nested layout has no widget. isHidden() asks about
        // the row itself, while isVisible() would also be false for a row whose window is not on
        // screen.
        if (!item || item->isHidden())
            continue;
        // Widgets that are neither a row nor the picture are passed over and do not disturb the
        // expected list.
        if (auto *row = qobject_cast<UserListItem *>(item))
            out.append(QString::number(row->row()));
        else if (item->objectName() == QLatin1String("label_gap"))
            out.append(QStringLiteral("gap"));
    }
    return out;
}

} // namespace

// Every slot builds a Console of its own, so queues, co-hosts and recorded frames do not carry
// over from one test or data row to the next.
class TestKTLiveAnchorWelfare : public QObject
{
    Q_OBJECT
private slots:
    void formHasItsPagesAndSize()
    {
        Console c("form");
        QCOMPARE(c.window->size(), QSize(466, 720));
        QCOMPARE(c.window->windowTitle(), QStringLiteral("Quorvi"));
        auto *pages = c.window->findChild<QStackedWidget *>(QStringLiteral("stackedWidget_main"));
        QCOMPARE(pages->count(), 4);
        // Page 0 is where a fresh console stands before open() or enterLotteryPage() has been
        // called.
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(c.window->findChild<QPushButton *>(QStringLiteral("pushButton_startLive"))->text(), QStringLiteral("立即开奖"));
        QCOMPARE(labelText(c.window.get(), "label_pre"), QStringLiteral("等待开彩"));
        // A picture missing from the resources raises no error in the form, it only leaves a
        // blank, so it is loaded here to make that visible.
        QVERIFY(!QPixmap(QStringLiteral(":/res/Resources/666.png")).isNull());
    }

    // The collapsed list shows up to seven purchases in full. From eight on it shows the first
    // six, the gap picture and the last two, so ten purchases leave out rows 7 and 8.
    void orderList_data()
    {
        QTest::addColumn<int>("purchases");
        QTest::addColumn<bool>("expand");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("none") << 0 << false << QStringList();
        QTest::newRow("seven collapsed") << 7 << false << QStringList{"1", "2", "3", "4", "5", "6", "7"};
        // Six and two make eight, so the gap stands here although no row is left out: the number
        // of purchases decides, not whether something is missing.
        QTest::newRow("eight collapsed") << 8 << false << QStringList{"1", "2", "3", "4", "5", "6", "gap", "7", "8"};
        QTest::newRow("ten collapsed") << 10 << false << QStringList{"1", "2", "3", "4", "5", "6", "gap", "9", "10"};
        QTest::newRow("ten expanded") << 10 << true << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    }
    void orderList()
    {
        QFETCH(int, purchases);
        QFETCH(bool, expand);
        QFETCH(QStringList, rows);
        Console c("list");
        // Each purchase comes in a frame of its own with two tickets, which is why ten purchases
        // must show 20 in label_lotteryNum.
        for (int i = 1; i <= purchases; ++i)
            c.window->recvWebSocketSlot(ordersFrame(purchase(QString::number(i), 2)));
        if (expand)
            QTest::mouseClick(c.window->findChild<QPushButton *>(QStringLiteral("pushButton_orderExpand")), Qt::LeftButton);
        c.window->refreshLotteryList();
        QCOMPARE(shownRows(c.window.get()), rows);
        QCOMPARE(labelText(c.window.get(), "label_waitersNum"), QString::number(purchases));
        QCOMPARE(labelText(c.window.get(), "label_lotteryNum"), QString::number(purchases * 2));
        const QString bar = c.window->findChild<QScrollArea *>(QStringLiteral("scrollAreaUser"))->verticalScrollBar()->styleSheet();
        // The wide scroll bar belongs to the expanded list only, so its style tells the two states
        // apart.
        QCOMPARE(bar.contains(QLatin1String("width: 8px")), expand);
        // Collapsing again gives the short list back.
        if (expand) {
            // The click alone has to rebuild the list, as refreshLotteryList() is not called again
            // before the check. The nine entries are six rows, the gap and two rows.
            QTest::mouseClick(c.window->findChild<QPushButton *>(QStringLiteral("pushButton_orderExpand")), Qt::LeftButton);
            QCOMPARE(shownRows(c.window.get()).size(), 9);
        }
    }

    void rowAndTextsOfOnePurchase()
    {
        Console c("texts");
        // The amount 1999 is shown as "19": the last two digits are cut off, not rounded, or the
        // label would read 20.
        c.window->recvWebSocketSlot(ordersFrame(purchase(QStringLiteral("a"), 3, 1999, QStringLiteral("小明"))));
        c.window->refreshLotteryList();
        auto rows = c.window->findChildren<UserListItem *>();
        // The window can hold row widgets that are hidden, so the first one not hidden is looked
        // for instead of taking the first found.
        auto shown = std::find_if(rows.begin(), rows.end(), [](UserListItem *r) { return !r->isHidden(); });
        QVERIFY(shown != rows.end());
        QCOMPARE((*shown)->row(), 1);
        QCOMPARE((*shown)->findChild<QLabel *>(QStringLiteral("label_lotteryMoney"))->text(), QStringLiteral("19"));
        QCOMPARE((*shown)->findChild<QLabel *>(QStringLiteral("label_lotteryCount"))->text(), QStringLiteral("3"));
        QCOMPARE(labelText(c.window.get(), "label_msg"), QStringLiteral("'小明' 购买了3张 '彩票' "));
        // The first arg() fills the lower-numbered marker with the one purchase, the second the
        // other with its three tickets. Building the text from the translation keeps this check
        // independent of the language.
        QCOMPARE(labelText(c.window.get(), "label_info"),
                 KTTranslation::instance()->getTranlation(QStringLiteral("LAnchorGiftInfo")).arg(1).arg(3));
        QCOMPARE(labelText(c.window.get(), "label_waitersNum"), QStringLiteral("1"));
        QCOMPARE(labelText(c.window.get(), "label_lotteryNum"), QStringLiteral("3"));
    }

    // While no room number is set, each click on start emits initSDK again, so a first request
    // that came to nothing can be repeated. Once the number is there, the click emits nothing and
    // staff are asked for.
    void startLiveAsksForTheRoomUntilItExistsThenForStaff()
    {
        Console c("start");
        QVERIFY(c.open());
        QSignalSpy init(c.window.get(), &LiveAnchorWelfare::initSDK);
        auto *start = c.window->findChild<QPushButton *>(QStringLiteral("pushButton_startLive"));
        QTest::mouseClick(start, Qt::LeftButton);
        QTest::mouseClick(start, Qt::LeftButton);
        QCOMPARE(init.count(), 2);
        // The signal's first argument is the user record, handed on unchanged.
        QCOMPARE(init.at(0).at(0).toString(), userRecord());
        c.window->setRoomID(1234);
        QTest::mouseClick(start, Qt::LeftButton);
        // The count staying at two shows that the third click took the other path. Signals are
        // counted at once, the staff requests only after a wait because they travel over the
        // socket.
        QCOMPARE(init.count(), 2);
        const QStringList staff = c.waitFrames(QStringLiteral("getStaffList"), 2);
        QCOMPARE(LotteryWsProtocol::field(staff.at(0), QStringLiteral("id")), QStringLiteral("7"));
    }

    void reportsOnlineWithTheRecordsIdentity()
    {
        Console c("online");
        QVERIFY(c.open());
        // The frame is read without a wait, and first() needs a list that is not empty, so this
        // relies on the online report having arrived by the time open() returns true.
        const QString f = c.service.framesOf(QStringLiteral("LiveReportOnline")).first();
        QCOMPARE(LotteryWsProtocol::field(f, QStringLiteral("role")), QStringLiteral("0"));
        QCOMPARE(LotteryWsProtocol::field(f, QStringLiteral("SDKId")), QStringLiteral("anchor-sdk"));
        QCOMPARE(LotteryWsProtocol::field(f, QStringLiteral("nickname")), QStringLiteral("主播"));
        // Comparing the whole list also fails when a second token was recorded.
        QCOMPARE(c.service.tokens(), QStringList{QStringLiteral("tok")});
    }

    // Purchase a has three tickets. s1 takes ticket 1 and s2 ticket 2 as they join, which leaves
    // one waiting. The result from s2 frees it, and ticket 3 goes to s2 although s1 joined
    // earlier, because s1 still holds its own.
    void twoCoHostsTakeTicketsInJoiningOrderThirdWaitsForAResult()
    {
        Console c("cohosts");
        QVERIFY(c.open());
        c.window->setRoomID(555);
        c.window->recvWebSocketSlot(ordersFrame(purchase(QStringLiteral("a"), 3)));
        c.window->recvWebSocketSlot(joined(QStringLiteral("s1"), QStringLiteral("p1")));
        c.window->recvWebSocketSlot(joined(QStringLiteral("s2"), QStringLiteral("p2")));
        QVERIFY(waitFor([&] { return c.relays().size() == 2; }));
        auto relays = c.relays();
        QCOMPARE(relays[0].first, QStringLiteral("p1"));
        QCOMPARE(LotteryWsProtocol::field(relays[0].second, QStringLiteral("index")), QStringLiteral("1"));
        QCOMPARE(LotteryWsProtocol::field(relays[0].second, QStringLiteral("maxIndex")), QStringLiteral("3"));
        QCOMPARE(relays[1].first, QStringLiteral("p2"));
        QCOMPARE(LotteryWsProtocol::field(relays[1].second, QStringLiteral("index")), QStringLiteral("2"));
        QCOMPARE(c.window->orders().waiting(), 1);
        QCOMPARE(c.waitFrames(QStringLiteral("joinRoomSuccess"), 2).size(), 2);

        // A ticket's id is the purchase id and the ticket's number counted from 1, so "a-2" is the
        // one s2 was given.
        c.window->recvWebSocketSlot(result(QStringLiteral("s2"), QStringLiteral("a-2"), QStringLiteral("500")));
        QVERIFY(waitFor([&] { return c.relays().size() == 3; }));
        QCOMPARE(c.relays()[2].first, QStringLiteral("p2"));
        QCOMPARE(LotteryWsProtocol::field(c.relays()[2].second, QStringLiteral("index")), QStringLiteral("3"));
        QVERIFY(waitFor([&] { return c.hostMessages().size() == 2; }));
        const QJsonObject award = c.host[1];
        QCOMPARE(award.value("event").toString(), QStringLiteral("lotteryAward"));
        const QJsonObject data = award.value("data").toObject();
        QCOMPARE(data.value("prize").toString(), QStringLiteral("500"));
        // The result carries only the co-host, the ticket id and the prize. Name, type and origin
        // therefore have to come from the purchase that the ticket belongs to.
        QCOMPARE(data.value("name").toString(), QStringLiteral("buyer a"));
        QCOMPARE(data.value("type").toString(), QStringLiteral("t-a"));
        QCOMPARE(data.value("from").toString(), QStringLiteral("wx"));
        QCOMPARE(c.host[0].value("event").toString(), QStringLiteral("lotteryOrder"));
    }

    // A ticket that is handed out still counts until its result is in. With three tickets and one
    // held by s1 the first report says 3, and after the result for a-1 it says 2.
    void lotteryQueueCountsUnfinishedTicketsOfEachPurchase()
    {
        Console c("queue");
        QVERIFY(c.open());
        c.window->setRoomID(555);
        c.window->recvWebSocketSlot(ordersFrame(purchase(QStringLiteral("a"), 3)));
        c.window->recvWebSocketSlot(joined(QStringLiteral("s1"), QStringLiteral("p1")));
        c.window->refreshLotteryList();
        c.window->recvWebSocketSlot(result(QStringLiteral("s1"), QStringLiteral("a-1"), QStringLiteral("0")));
        c.window->refreshLotteryList();
        QVERIFY(waitFor([&] {
            const QStringList q = c.service.framesOf(QStringLiteral("lotteryqueue"));
            // The number travels as a quoted string, and the match depends on the blank after the
            // colon.
            return q.size() >= 2 && q.last().contains(QLatin1String("\"num\": \"2\""));
        }));
        const QString first = c.service.framesOf(QStringLiteral("lotteryqueue")).first();
        QVERIFY2(first.contains(QLatin1String("\"num\": \"3\"")), qPrintable(first));
        QVERIFY(first.contains(QLatin1String("\"id\": \"p-a\"")));
    }

    // A co-host can go in two ways, by its own quit message passed on to the console or by the
    // service reporting its connection lost. Both must give the ticket back.
    void leavingCoHostPutsItsTicketBackAtTheHead_data()
    {
        QTest::addColumn<bool>("byService");
        QTest::newRow("relayed quit") << false;
        QTest::newRow("wsDisconnect") << true;
    }
    void leavingCoHostPutsItsTicketBackAtTheHead()
    {
        QFETCH(bool, byService);
        Console c("leave");
        QVERIFY(c.open());
        c.window->setRoomID(555);
        c.window->recvWebSocketSlot(ordersFrame(purchase(QStringLiteral("a"), 2)));
        c.window->recvWebSocketSlot(joined(QStringLiteral("s1"), QStringLiteral("p1")));
        QCOMPARE(c.window->orders().inProgress(), 1);
        if (byService)
            c.window->recvWebSocketSlot(LotteryWsProtocol::frame(QStringLiteral("wsDisconnect"), QStringLiteral("{\"SDKId\": \"s1\"}")));
        else
            c.window->recvWebSocketSlot(quit(QStringLiteral("s1"), QStringLiteral("p1")));
        QCOMPARE(c.window->orders().inProgress(), 0);
        // Ticket 1 has to stand before ticket 2 again. Put at the end, it would be drawn out of
        // order.
        QCOMPARE(LotteryWsProtocol::field(c.window->orders().pendingFrames().first(), QStringLiteral("index")), QStringLiteral("1"));
        // The last co-host gone: no hand-out until start-live again.
        QCOMPARE(c.window->inviteRoomId(), 0);
        // s2 joins while no room number is set, so it is listed but gets no ticket, even though
        // two are waiting.
        c.window->recvWebSocketSlot(joined(QStringLiteral("s2"), QStringLiteral("p2")));
        QCOMPARE(c.window->orders().inProgress(), 0);
        // Both calls are needed: the number allows hand-outs again, and sendLotteryInfo() starts
        // them for the co-host already there. The second relay is ticket 1 once more, now for p2.
        c.window->setRoomID(555);
        c.window->sendLotteryInfo();
        QVERIFY(waitFor([&] { return c.relays().size() == 2; }));
        QCOMPARE(c.relays()[1].first, QStringLiteral("p2"));
        QCOMPARE(LotteryWsProtocol::field(c.relays()[1].second, QStringLiteral("index")), QStringLiteral("1"));
        // The quitRoomSuccess answer is checked for the relayed quit only. The other row makes no
        // statement about it.
        if (!byService)
            QCOMPARE(c.waitFrames(QStringLiteral("quitRoomSuccess"), 1).size(), 1);
    }

    void coHostLeavingAfterItsResultPutsNothingBack()
    {
        Console c("after");
        c.window->enterLotteryPage();
        c.window->setRoomID(9);
        c.window->recvWebSocketSlot(ordersFrame(purchase(QStringLiteral("a"), 1)));
        c.window->recvWebSocketSlot(joined(QStringLiteral("s1"), QStringLiteral("p1")));
        // The result retires the only ticket, so the quit after it finds nothing in the co-host's
        // hands. If the console still linked the two, the finished ticket would be queued and
        // drawn a second time.
        c.window->recvWebSocketSlot(result(QStringLiteral("s1"), QStringLiteral("a-1"), QStringLiteral("0")));
        c.window->recvWebSocketSlot(quit(QStringLiteral("s1"), QStringLiteral("p1")));
        QCOMPARE(c.window->orders().waiting(), 0);
        QCOMPARE(c.window->orders().inProgress(), 0);
    }

    void samePurchaseTwiceIsQueuedOnceAndReportedTwice()
    {
        Console c("dup");
        c.window->enterLotteryPage();
        c.window->setRoomID(9);
        c.window->recvWebSocketSlot(ordersFrame(purchase(QStringLiteral("a"), 2)));
        c.window->recvWebSocketSlot(joined(QStringLiteral("s1"), QStringLiteral("p1")));
        // Again: one ticket waits, the other is handed out; neither comes twice.
        c.window->recvWebSocketSlot(ordersFrame(purchase(QStringLiteral("a"), 2)));
        QCOMPARE(c.window->orders().waiting(), 1);
        QCOMPARE(c.window->orders().inProgress(), 1);
        // The repeated frame changes nothing in the queue, yet the main program is told of the
        // order again, so it has to expect the same purchase more than once.
        QVERIFY(waitFor([&] { return c.hostMessages().size() == 2; }));
        QCOMPARE(c.host[1].value("event").toString(), QStringLiteral("lotteryOrder"));
    }

    // A result that matches no ticket still frees its co-host and still
    // gives the main program its one award, with the purchaser left empty;
    // it retires nothing.
    void resultForNoKnownTicketWritesAnAwardWithEmptyPurchaser()
    {
        Console c("stray");
        c.window->enterLotteryPage();
        c.window->setRoomID(9);
        c.window->recvWebSocketSlot(ordersFrame(purchase(QStringLiteral("a"), 2)));
        c.window->recvWebSocketSlot(joined(QStringLiteral("s1"), QStringLiteral("p1")));
        QCOMPARE(c.window->orders().inProgress(), 1);
        // The id "zz" matches no ticket, so a-1 stays in progress while s1 is given a-2. That
        // makes two in progress and none waiting with a single co-host.
        c.window->recvWebSocketSlot(result(QStringLiteral("s1"), QStringLiteral("zz"), QStringLiteral("9")));
        // Its freed co-host took ticket 2; ticket 1 is still held.
        QCOMPARE(c.window->orders().inProgress(), 2);
        QCOMPARE(c.window->orders().waiting(), 0);
        // The real result for a-1 still finds its ticket after the stray one, and only a-2 is
        // left.
        c.window->recvWebSocketSlot(result(QStringLiteral("s1"), QStringLiteral("a-1"), QStringLiteral("3")));
        QCOMPARE(c.window->orders().inProgress(), 1);
        QVERIFY(waitFor([&] { return c.hostMessages().size() == 3; }));
        const QStringList events{c.host[0].value("event").toString(), c.host[1].value("event").toString(),
                                 c.host[2].value("event").toString()};
        // The extra parentheses keep the macro from taking the commas inside the braces as
        // separators between its arguments.
        QCOMPARE(events, (QStringList{"lotteryOrder", "lotteryAward", "lotteryAward"}));
        // The whole object is compared, so the five keys must be present even when empty, and no
        // further key may be added.
        const QJsonObject stray{{"type", ""}, {"prize", "9"}, {"name", ""}, {"avatar", ""}, {"from", ""}};
        QCOMPARE(c.host[1].value("data").toObject(), stray);
        QCOMPARE(c.host[2].value("data").toObject().value("name").toString(), QStringLiteral("buyer a"));
        QCOMPARE(c.host[2].value("data").toObject().value("prize").toString(), QStringLiteral("3"));
    }

    void staffAnswers()
    {
        Console c("staff");
        c.window->enterLotteryPage();
        c.window->setRoomID(321);
        const auto entry = [](const char *id, const char *status) {
            // Both arguments go in with one arg() call, which fills the markers in a single pass,
            // so text inserted for the first is not searched for markers again.
            return QStringLiteral("{\"id\": \"%1\", \"nickname\": \"n%1\", \"status\": \"%2\"}")
                .arg(QLatin1String(id), QLatin1String(status));
        };
        const auto staff = [](const QStringList &entries) {
            return QStringLiteral("{\"act\": \"getStaffList\", \"data\": [%1]}").arg(entries.join(QLatin1Char(',')));
        };
        // Status "0" marks a member who is free. Member 9 has "1" and is passed over, so 10 is the
        // first who can be invited.
        c.window->recvWebSocketSlot(staff({entry("9", "1"), entry("10", "0"), entry("11", "0")}));
        QVERIFY(waitFor([&] {
            const QStringList invites = c.service.framesOf(QStringLiteral("applyInteract"));
            // Only the invitation to 10 is required, with the room number and the channel it needs
            // to join. Other invitations do not fail the test.
            return std::any_of(invites.begin(), invites.end(), [](const QString &f) {
                return LotteryWsProtocol::field(f, QStringLiteral("id")) == QLatin1String("10")
                    && LotteryWsProtocol::field(f, QStringLiteral("roomid")) == QLatin1String("321")
                    && LotteryWsProtocol::field(f, QStringLiteral("channel_name")) == QLatin1String("chan");
            });
        }));

        // Nobody free and no co-host: the box, and no more hand-outs.
        QString boxText;
        // The handler has to be in place before the frame is handed over. The box opens inside
        // recvWebSocketSlot(), which does not return until accept() has closed it.
        LYTest::whenModal([&](QWidget *box) {
            boxText = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
            static_cast<QDialog *>(box)->accept();
        });
        c.window->recvWebSocketSlot(staff({entry("9", "1")}));
        QCOMPARE(boxText, KTTranslation::instance()->getTranlation(QStringLiteral("noStaffOnlineFree")));
        QCOMPARE(c.window->inviteRoomId(), 0);
        // A ticket and a co-host are both there now, and still nothing is handed out, because the
        // room number was reset to 0 along with the box.
        c.window->recvWebSocketSlot(ordersFrame(purchase(QStringLiteral("a"), 1)));
        c.window->recvWebSocketSlot(joined(QStringLiteral("s1"), QStringLiteral("p1")));
        QCOMPARE(c.window->orders().inProgress(), 0);
    }

    // Seven co-hosts are the limit. With seven in the room, a free member in the staff list is not
    // invited, and the box about missing staff does not appear either.
    void sevenCoHostsInviteNobodyAndShowNoBox()
    {
        Console c("seven");
        c.window->enterLotteryPage();
        c.window->setRoomID(321);
        for (int i = 0; i < 7; ++i)
            c.window->recvWebSocketSlot(joined(QStringLiteral("s%1").arg(i), QStringLiteral("p%1").arg(i)));
        c.window->recvWebSocketSlot(QStringLiteral("{\"act\": \"getStaffList\", \"data\": [{\"id\": \"1\", \"status\": \"0\"}]}"));
        QVERIFY(!LYTest::openDialog());
        // An invitation would reach the service only after some delay, so without this pause the
        // loop below could pass too early.
        QTest::qWait(100);
        // Invitations to staff-0 are allowed, one to the free member with id 1 is not. The loop
        // also passes when there are none.
        for (const QString &f : c.service.framesOf(QStringLiteral("applyInteract")))
            QCOMPARE(LotteryWsProtocol::field(f, QStringLiteral("id")), QStringLiteral("staff-0"));
        // The same draw centre joining twice is listed once.
        c.window->recvWebSocketSlot(joined(QStringLiteral("s1"), QStringLiteral("p1")));
        // The expected value is cast because QCOMPARE wants the same type on both sides.
        QCOMPARE(c.window->orders().coHosts().size(), size_t(7));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the .moc file included after this line has
// to supply its meta-object code.
LY_TEST_MAIN(TestKTLiveAnchorWelfare)
#include "tst_KTLiveAnchorWelfare.moc"
