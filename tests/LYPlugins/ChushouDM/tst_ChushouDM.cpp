// The receiver against the loopback chat host.
#include "ChushouRig.h"
#include "LYCallWatch.h"
#include "LYEndingSession.h"
#include "LYGiftTable.h"
#include "LYLogCapture.h"
#include "LYTestMain.h"

#include <QDir>

using LYTest::LYFakeChushouChat;
using Failure = LYTest::LYFakeChushouChat::Failure;

Q_DECLARE_METATYPE(LYTest::LYFakeChushouChat::Failure)

namespace {

QJsonObject chat(const QString &content)
{
    return LYFakeChushouChat::chatItem(QStringLiteral("观众"), content);
}

// Positioned: the first poll has been answered and the next one asked.
bool waitPositioned(ChushouRig &rig, int polls = 2)
{
    return QTest::qWaitFor([&] { return rig.chat.pollCount() >= polls; }, 30000);
}

// A poll for a room that has no end of chat brings kPerPoll items.
constexpr int kPerPoll = 500;
// The receiver and the chat host, with a room whose chat floods polls
// made back to back, faster than the host takes the records.
LYTest::LYEndingSession::FloodRig floodRig(ChushouRig &chushou)
{
    ChushouRig *const r = &chushou;
    using Ending = LYTest::LYEndingSession;
    r->dm->setPollPause(0);
    r->chat.setMaxItemsPerPoll(kPerPoll);
    Ending::FloodRig rig;
    rig.make = [r] { return r->dm.release(); };
    rig.room = ChushouRig::room(QStringLiteral("12345"));
    rig.otherRoom = ChushouRig::room(QStringLiteral("67890"));
    rig.join = [r](Rara::LYDanMuReceiver &dm, const QString &room) {
        const int polls = r->chat.pollCount();
        dm.startDanMu(room);
        return waitPositioned(*r, polls + 2) && LYTest::waitFor([&] { return dm.queuedRecords() == 0; });
    };
    rig.startFlood = [r] {
        r->chat.startFlood(QStringLiteral("12345"), [](int i) { return chat(Ending::lineText(i)); });
    };
    rig.stopFlood = [r] { r->chat.stopFlood(); };
    rig.oneRead = kPerPoll;
    rig.connections = [] { return 0; };
    return rig;
}

} // namespace

class TestChushouDM : public QObject
{
    Q_OBJECT
private slots:
    // The first reply after a start only positions the cursor: its items are
    // older than the start. The next poll asks from there, and what it gets
    // is shown, in order, each item with its kind.
    void firstReplyOnlyPositions()
    {
        ChushouRig rig;
        QVERIFY(rig.setUp());
        rig.chat.push({chat(QStringLiteral("old 1")), chat(QStringLiteral("old 2"))});
        rig.dm->startDanMu(ChushouRig::room());
        QVERIFY(waitPositioned(rig));
        rig.chat.push({chat(QStringLiteral("new")),
                       LYFakeChushouChat::giftItem(QStringLiteral("土豪"), QStringLiteral("火箭"), 59, 500),
                       LYFakeChushouChat::specialItem(QStringLiteral("粉丝"), QStringLiteral("点亮")),
                       LYFakeChushouChat::item(2, QStringLiteral("x"), QStringLiteral("entered"))});
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 3, 30000);
        const QList<LYTest::LYReceived> records = rig.records();
        QCOMPARE(records.at(0).kind, int(DanMuBarrage));
        QCOMPARE(records.at(0).data().value(QStringLiteral("message")).toString(), QStringLiteral("new"));
        QCOMPARE(records.at(1).kind, int(DanMuGift));
        QCOMPARE(records.at(1).data().value(QStringLiteral("giftPrice")).toString(), QStringLiteral("0.5"));
        QCOMPARE(records.at(2).kind, int(DanMuSpecial));
        QCOMPARE(rig.statusLines(), chushouStartLines());

        const QStringList asked = rig.chat.breakpointsAsked();
        QCOMPARE(asked.value(0), QString());
        QCOMPARE(asked.value(1), rig.chat.breakpointOf(2));
        QTest::qWait(200);
        QCOMPARE(rig.records().size(), 3); // nothing twice
        rig.dm->stopDanMu();
    }

    // The poll's address: roomId, breakpoint and the seconds, in this order
    // after "?&", each value encoded, so a cursor holding "&", "+" or "#"
    // reaches the chat host whole.
    void pollAddress()
    {
        ChushouRig rig;
        QVERIFY(rig.setUp());
        rig.chat.setBreakpointPrefix(QStringLiteral("a&b=c +/#%"));
        rig.dm->startDanMu(ChushouRig::room());
        QVERIFY(waitPositioned(rig, 3));
        rig.dm->stopDanMu();

        const LYTest::LYHttpRequest first = rig.chat.server().requests().at(0);
        QCOMPARE(first.method, QByteArray("GET"));
        QCOMPARE(first.path, QStringLiteral("/chat/get.htm"));
        QVERIFY2(first.query.startsWith(QLatin1String("&roomId=12345&breakpoint=&_=")), qPrintable(first.query));
        const qint64 age = LYDanMuRecord::timeNow().toLongLong() - rig.chat.stampsAsked().at(0).toLongLong();
        QVERIFY(age >= 0 && age < 30);
        QCOMPARE(rig.chat.breakpointsAsked().at(1), rig.chat.breakpointOf(0));
        QCOMPARE(rig.chat.breakpointsAsked().at(2), rig.chat.breakpointOf(0));
        QVERIFY(!rig.chat.server().requests().at(1).query.contains(QLatin1String("&b=")));
        QCOMPARE(rig.chat.roomIdsAsked().at(1), QStringLiteral("12345"));
    }

    // A failed, empty or unreadable poll keeps the cursor: the next poll asks
    // from the same place, and every item comes once, none of a failed
    // reply's.
    void failedPollKeepsTheCursor_data()
    {
        QTest::addColumn<Failure>("how");
        QTest::newRow("connection closed") << Failure::Close;
        QTest::newRow("server error") << Failure::ServerError;
        QTest::newRow("not JSON") << Failure::NotJson;
        QTest::newRow("empty body") << Failure::Empty;
    }
    void failedPollKeepsTheCursor()
    {
        QFETCH(Failure, how);
        ChushouRig rig;
        QVERIFY(rig.setUp());
        rig.dm->startDanMu(ChushouRig::room());
        QVERIFY(waitPositioned(rig));
        rig.chat.failNext(3, how);
        const int before = rig.chat.pollCount();
        rig.chat.push(chat(QStringLiteral("one")));
        QTRY_VERIFY_WITH_TIMEOUT(rig.chat.pollCount() >= before + 4, 30000);
        rig.chat.push(chat(QStringLiteral("two")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 2, 30000);
        QTest::qWait(200);
        rig.dm->stopDanMu();
        QCOMPARE(rig.messages(), QStringList({QStringLiteral("one"), QStringLiteral("two")}));
        const QStringList asked = rig.chat.breakpointsAsked();
        for (int i = 1; i <= before + 3; ++i)
            QCOMPARE(asked.at(i), rig.chat.breakpointOf(0));
    }

    // A reply whose items come without a cursor: the items are shown, in
    // their place, and the polls after it ask from the cursor before it.
    void itemsWithoutACursorAreShown()
    {
        ChushouRig rig;
        QVERIFY(rig.setUp());
        rig.dm->startDanMu(ChushouRig::room());
        QVERIFY(waitPositioned(rig));
        rig.chat.push(chat(QStringLiteral("one")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 1, 30000);
        rig.chat.failNext(1, Failure::NoBreakpoint);
        const int before = rig.chat.pollCount();
        QTRY_VERIFY_WITH_TIMEOUT(rig.chat.pollCount() >= before + 2, 30000);
        rig.chat.push(chat(QStringLiteral("two")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 3, 30000);
        QTest::qWait(200);
        rig.dm->stopDanMu();
        QCOMPARE(rig.messages(), QStringList({QStringLiteral("one"), LYFakeChushouChat::noCursorContent(),
                                              QStringLiteral("two")}));
        const QStringList asked = rig.chat.breakpointsAsked();
        QCOMPARE(asked.at(before), rig.chat.breakpointOf(1));
        QCOMPARE(asked.at(before + 1), rig.chat.breakpointOf(1));
    }

    // A first poll that fails positions nothing: the next one positions, and
    // the old chat it brings is not shown either.
    void failedFirstPollPositionsNothing()
    {
        ChushouRig rig;
        QVERIFY(rig.setUp());
        rig.chat.push({chat(QStringLiteral("old 1")), chat(QStringLiteral("old 2"))});
        rig.chat.failNext(2, Failure::ServerError);
        rig.dm->startDanMu(ChushouRig::room());
        QVERIFY(waitPositioned(rig, 5));
        rig.chat.push(chat(QStringLiteral("new")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 1, 30000);
        QCOMPARE(rig.messages(), QStringList{QStringLiteral("new")});
        QCOMPARE(rig.chat.breakpointsAsked().mid(0, 4),
                 QStringList({QString(), QString(), QString(), rig.chat.breakpointOf(2)}));
        rig.dm->stopDanMu();
    }

    // The room id is what the room page address of the web host names
    // between "/room/" and ".htm", the host taken literally. A room without
    // a positive number gets its one positioning poll and then no more.
    void roomAddresses_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<bool>("polls");
        const QString web = ChushouRig::webOrigin();
        QTest::newRow("room page") << web + QStringLiteral("/room/12345.htm") << QStringLiteral("12345") << true;
        QTest::newRow("with a query") << web + QStringLiteral("/room/77.htm?from=home") << QStringLiteral("77")
                                      << true;
        QTest::newRow("not a number") << web + QStringLiteral("/room/abc.htm") << QStringLiteral("abc") << false;
        QTest::newRow("zero") << web + QStringLiteral("/room/0.htm") << QStringLiteral("0") << false;
        QTest::newRow("another host") << QStringLiteral("https://elsewhere.example/room/5.htm") << QString() << false;
        QTest::newRow("dots are no wildcards")
            << QStringLiteral("http://127x0x0x1:9/room/5.htm") << QString() << false;
        QTest::newRow("no room page") << web + QStringLiteral("/home.htm") << QString() << false;
        QTest::newRow("empty") << QString() << QString() << false;
    }
    void roomAddresses()
    {
        QFETCH(QString, room);
        QFETCH(bool, polls);
        ChushouRig rig;
        QVERIFY(rig.setUp(5));
        rig.dm->startDanMu(room);
        QVERIFY(waitPositioned(rig, 1));
        // A pollable room is asked again and again; any other only once.
        QTest::qWait(500);
        rig.dm->stopDanMu();
        QTEST(rig.chat.roomIdsAsked().at(0), "roomId");
        QCOMPARE(rig.chat.pollCount() > 2, polls);
        if (!polls)
            QCOMPARE(rig.chat.pollCount(), 1);
        // The room counts as joined either way.
        QCOMPARE(rig.statusLines().mid(0, 3), chushouStartLines());
    }

    // The stop's two lines come at once and are the last; the cursor stays
    // for the next start, whose first reply positions again: the chat of the
    // time between is not shown.
    void stopKeepsTheCursor()
    {
        ChushouRig rig;
        QVERIFY(rig.setUp());
        rig.dm->startDanMu(ChushouRig::room());
        QVERIFY(waitPositioned(rig));
        rig.chat.push(chat(QStringLiteral("before")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 1, 30000);
        rig.dm->stopDanMu();
        QCOMPARE(rig.statusLines().mid(3),
                 QStringList({LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()}));
        QTRY_COMPARE_WITH_TIMEOUT(rig.dm->pendingJobs(), 0, 30000);
        const QString kept = rig.chat.breakpointOf(1);

        rig.chat.push(chat(QStringLiteral("while stopped")));
        const int before = rig.chat.pollCount();
        rig.dm->startDanMu(ChushouRig::room());
        QVERIFY(waitPositioned(rig, before + 2));
        rig.chat.push(chat(QStringLiteral("after")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().size(), 2, 30000);
        rig.dm->stopDanMu();
        QCOMPARE(rig.messages(), QStringList({QStringLiteral("before"), QStringLiteral("after")}));
        QCOMPARE(rig.chat.breakpointsAsked().at(before), kept);
    }

    // A poll that ends after the stop shows nothing: the stop's lines stay
    // the last, and its items stay unseen (the next start positions past them).
    void pollEndingAfterTheStopShowsNothing()
    {
        ChushouRig rig;
        QVERIFY(rig.setUp());
        rig.dm->startDanMu(ChushouRig::room());
        QVERIFY(waitPositioned(rig));
        rig.chat.setAnswerDelay(1500);
        rig.chat.push(chat(QStringLiteral("late")));
        const int asked = rig.chat.pollCount();
        QTRY_VERIFY_WITH_TIMEOUT(rig.chat.pollCount() > asked, 30000);
        rig.dm->stopDanMu();
        QTRY_COMPARE_WITH_TIMEOUT(rig.dm->pendingJobs(), 0, 30000);
        QCoreApplication::processEvents();
        QCOMPARE(rig.records().size(), 0);
        QCOMPARE(rig.got.all().last().text, LYDanMuStatusText::left());
    }

    // The host deletes or stops the chat from the first line its own stop
    // or start hands it. Under the sanitizers, any use of the deleted chat
    // fails.
    void hostEndsTheChatInsideItsCall_data() { LYTest::LYEndingSession::addHostEndsInItsCallRows(false, false); }
    void hostEndsTheChatInsideItsCall()
    {
        using Ending = LYTest::LYEndingSession;
        QFETCH(Ending::End, end);
        QFETCH(bool, deletes);
        QFETCH(Ending::On, on);
        ChushouRig chushou;
        QVERIFY(chushou.setUp());
        Ending::Rig rig;
        rig.make = [&] { return chushou.dm.release(); };
        rig.room = ChushouRig::room();
        rig.join = [&](Rara::LYDanMuReceiver &dm, const QString &room) {
            dm.startDanMu(room);
            return waitPositioned(chushou)
                   && LYTest::waitFor(
                       [&] { return chushou.statusLines() == chushouStartLines() && dm.queuedRecords() == 0; });
        };
        const QString wrong = Ending::hostEndsInItsCall(rig, end, deletes, on);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A stop, a start in another room or a delete while the room floods the
    // polls and the host lags: the call returns while the flood goes on,
    // letting out no more than may wait for the host: what had been read
    // before it, in order, then its lines, and nothing more.
    void aCallUnderAFloodThatGoesOnReturns_data() { LYTest::LYEndingSession::addCallsUnderAFlood(); }
    void aCallUnderAFloodThatGoesOnReturns()
    {
        QFETCH(LYTest::LYEndingSession::Call, call);
        ChushouRig chushou;
        QVERIFY(chushou.setUp());
        const QString wrong = LYTest::LYEndingSession::callUnderAFlood(floodRig(chushou), call);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A host that falls far behind: the next poll waits for it, so what
    // waits stays within the bound and one poll.
    void whileTheHostLagsThePollsWait()
    {
        ChushouRig chushou;
        QVERIFY(chushou.setUp());
        const QString wrong = LYTest::LYEndingSession::hostLagsBehindAFlood(floodRig(chushou));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // Without a chat host the chat starts and stops with its lines, asks
    // nobody and says why in the log.
    void noChatHost()
    {
        ChushouRig rig;
        QVERIFY(rig.setUp());
        rig.appData.writeServices({{QStringLiteral("chushou.chat"), QString()},
                                   {QStringLiteral("chushou.web"), ChushouRig::webOrigin()}});
        LYTest::LYLogCapture log;
        rig.dm->startDanMu(ChushouRig::room());
        QTRY_COMPARE_WITH_TIMEOUT(rig.statusLines(), chushouStartLines(), 30000);
        QTest::qWait(200);
        rig.dm->stopDanMu();
        QCOMPARE(rig.chat.pollCount(), 0);
        QVERIFY(log.text().contains(QLatin1String("chushou.chat")));
    }

    // The gift-table cache folder exists once a receiver does.
    void makesTheGiftCacheFolder()
    {
        LYTest::LYTempAppData appData;
        QVERIFY(!QDir(LYGiftTable::cacheFolder()).exists());
        Rara::ChushouDM dm;
        QVERIFY(QDir(LYGiftTable::cacheFolder()).exists());
    }

    // Deleting the receiver while it polls ends its loop first, not waiting
    // out the pause between two polls.
    void deleteWhilePolling()
    {
        ChushouRig rig;
        QVERIFY(rig.setUp(LYTest::LYCallWatch::kOutlastsMs));
        rig.dm->startDanMu(ChushouRig::room());
        QVERIFY(waitPositioned(rig, 1));
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { rig.dm.reset(); }), "the delete waited out the pause");
    }
};

LY_TEST_MAIN_CORE(TestChushouDM)
#include "tst_ChushouDM.moc"
