// The receiver against the fake Longzhu hosts: status lines, the room id
// from the room page, polls with their cursor, records.
#include "LYDanMuRecord.h"
#include "LYEndingSession.h"
#include "LYFakeLongzhuWeb.h"
#include "LYLogCapture.h"
#include "LYReceivedLines.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"
#include "LongzhuDM.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>

#include <atomic>
#include <memory>

using LYTest::LYFakeLongzhuWeb;
using LYTest::LYHttpRequest;
using Failure = LYTest::LYFakeLongzhuWeb::Failure;

Q_DECLARE_METATYPE(QList<Failure>)

namespace {

QString cursorOf(const LYFakeLongzhuWeb::Poll &poll)
{
    return poll.from + QLatin1Char('/') + poll.next;
}

} // namespace

class TestLongzhuDM : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYTest::LYLongzhuHosts> web;
    std::unique_ptr<Rara::LongzhuDM> dm;
    LYTest::LYReceivedLines lines;

    QStringList status() const { return lines.statusLines(); }
    QList<LYTest::LYReceived> records() const { return lines.records(); }
    void makeReceiver()
    {
        dm.reset(new Rara::LongzhuDM);
        dm->setPollPause(5);
        connect(dm.get(), &Rara::LongzhuDM::receiveMsg, this,
                [this](QString text, int kind) { lines.add(text, kind); });
    }
    QStringList startLines() const
    {
        return {LYDanMuStatusText::prepareDanMu(), LYDanMuStatusText::prepareServer(), LYDanMuStatusText::connected(),
                LYDanMuStatusText::loggedIn()};
    }

private slots:
    void init()
    {
        lines = LYTest::LYReceivedLines();
        web.reset(new LYTest::LYLongzhuHosts);
        QVERIFY(web->listen());
        makeReceiver();
    }
    void cleanup()
    {
        dm.reset();
        web.reset();
    }

    // A start: the gift-items host, the room page, then polls from "0/0",
    // each echoing the cursor the last reply gave; every message type
    // reaches the host in its order; a stop says goodbye and ends the polls.
    void chatThroughPolls()
    {
        const QJsonObject viewer = LYFakeLongzhuWeb::user(4242, QStringLiteral("观众"), 12);
        dm->startDanMu(web->roomAddress(LYFakeLongzhuWeb::RoomIdJson));
        // The gift list loads beside the polls.
        QVERIFY(web->appData().waitForGiftTable(QStringLiteral("longzhuGiftJson.json")));
        web->pushChat({LYFakeLongzhuWeb::chatMessage(viewer, QStringLiteral("主播好")),
                       LYFakeLongzhuWeb::giftMessage(viewer, QStringLiteral("11"), 2),
                       LYFakeLongzhuWeb::entryMessage(QStringLiteral("onlineuserjoin"), viewer),
                       LYFakeLongzhuWeb::entryMessage(QStringLiteral("vipjoin"), viewer),
                       LYFakeLongzhuWeb::entryMessage(QStringLiteral("gradeuserjoin"), viewer)});
        QTRY_COMPARE_WITH_TIMEOUT(records().size(), 5, 30000);
        // Empty replies before the push kept "0/0"; its reply moved the cursor twice.
        const auto firstMoved = [this] {
            const QList<LYFakeLongzhuWeb::Poll> polls = web->polls();
            for (int i = 0; i < polls.size(); ++i) {
                if (cursorOf(polls.at(i)) != QLatin1String("0/0"))
                    return i;
            }
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(firstMoved() > 0 && web->polls().size() >= firstMoved() + 2, 30000);
        dm->stopDanMu();
        QTRY_COMPARE(dm->pendingJobs(), 0);
        const int polled = web->polls().size();

        QCOMPARE(status(), startLines() << LYDanMuStatusText::prepareLeave() << LYDanMuStatusText::left());
        const QList<LYTest::LYReceived> got = records();
        QCOMPARE(got.at(0).kind, int(DanMuBarrage));
        QCOMPARE(got.at(0).data().value(QStringLiteral("message")).toString(), QStringLiteral("主播好"));
        QCOMPARE(got.at(1).kind, int(DanMuGift));
        // From the gift list: 0.5 a piece.
        QCOMPARE(got.at(1).data().value(QStringLiteral("giftName")).toString(), QStringLiteral("龙珠"));
        QCOMPARE(got.at(1).data().value(QStringLiteral("giftPrice")).toString(), QStringLiteral("1"));
        QCOMPARE(got.at(2).kind, int(DanMuText));
        QCOMPARE(got.at(2).text, QStringLiteral("观众 进入本房"));
        QCOMPARE(got.at(3).kind, int(DanMuJoin));
        QCOMPARE(got.at(4).kind, int(DanMuText));

        QCOMPARE(web->items().requestCount(), 1);
        QCOMPARE(web->items().lastRequest().query, QStringLiteral("callback=_c_1kjhzzr"));
        QCOMPARE(web->room().requests().size(), 1);
        QCOMPARE(web->room().lastRequest().query, QStringLiteral("from=challcontent"));
        QCOMPARE(web->gifts().lastRequest().query, QStringLiteral("platform=longzhu"));

        const QList<LYFakeLongzhuWeb::Poll> polls = web->polls();
        QCOMPARE(polls.at(0).target, QByteArray("/chatroom/msgsv2/520520/0/0/_c_1wt078i"));
        const int moved = firstMoved();
        QCOMPARE(cursorOf(polls.at(moved)), QStringLiteral("1/5"));
        QCOMPARE(cursorOf(polls.at(moved + 1)), QStringLiteral("5/5"));
        for (const LYFakeLongzhuWeb::Poll &p : polls)
            QCOMPARE(p.roomId, QString::fromLatin1(LYFakeLongzhuWeb::kRoomId));
        // Nothing more after the stop, not even a poll.
        QTest::qWait(200);
        QCOMPARE(web->polls().size(), polled);
        QCOMPARE(status().last(), LYDanMuStatusText::left());
    }

    // The room id in each of its three forms, in an address with a query of
    // its own; a page naming none leaves the chat unpolled, with the same
    // status lines.
    void roomIdFromThePage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("polled");
        QTest::newRow("RoomId") << QStringLiteral("/form1?source=list") << true;
        QTest::newRow("roomId=") << QStringLiteral("/form2?source=list") << true;
        QTest::newRow("window.__ROOMID") << QStringLiteral("/form3?source=list") << true;
        QTest::newRow("none") << QStringLiteral("/nowhere?source=list") << false;
    }
    void roomIdFromThePage()
    {
        QFETCH(QString, path);
        QFETCH(bool, polled);
        dm->startDanMu(web->room().urlText(path));
        QTRY_COMPARE_WITH_TIMEOUT(status().size(), 4, 30000);
        QCOMPARE(status(), startLines());
        QCOMPARE(web->room().lastRequest().query, QStringLiteral("source=list&from=challcontent"));
        if (polled) {
            QTRY_VERIFY_WITH_TIMEOUT(!web->polls().isEmpty(), 30000);
            QCOMPARE(web->polls().at(0).roomId, QString::fromLatin1(LYFakeLongzhuWeb::kRoomId));
        } else {
            QTest::qWait(300);
            QVERIFY(web->polls().isEmpty());
        }
    }

    // However a poll fails, the next one asks from the same place: nothing
    // is shown twice or lost.
    void failedPollsKeepTheCursor_data()
    {
        QTest::addColumn<QList<Failure>>("failures");
        QTest::newRow("server error") << QList<Failure>{Failure::ServerError};
        QTest::newRow("closed") << QList<Failure>{Failure::Closed};
        QTest::newRow("not a reply") << QList<Failure>{Failure::Garbage};
        QTest::newRow("empty") << QList<Failure>{Failure::Empty};
        QTest::newRow("cut short") << QList<Failure>{Failure::CutShort};
        QTest::newRow("all in a row") << QList<Failure>{Failure::ServerError, Failure::Closed, Failure::Garbage,
                                                        Failure::Empty, Failure::CutShort};
    }
    void failedPollsKeepTheCursor()
    {
        QFETCH(QList<Failure>, failures);
        const QJsonObject viewer = LYFakeLongzhuWeb::user(7, QStringLiteral("观众"));
        web->pushChat(LYFakeLongzhuWeb::chatMessage(viewer, QStringLiteral("one")));
        dm->startDanMu(web->roomAddress());
        QTRY_COMPARE_WITH_TIMEOUT(records().size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(web->polls().size() >= 2, 30000);

        web->failPolls(failures);
        QTRY_VERIFY_WITH_TIMEOUT(web->polls().size() >= 2 + failures.size() + 1, 30000);
        web->pushChat(LYFakeLongzhuWeb::chatMessage(viewer, QStringLiteral("two")));
        QTRY_COMPARE_WITH_TIMEOUT(records().size(), 2, 30000);
        dm->stopDanMu();
        QTRY_COMPARE(dm->pendingJobs(), 0);

        const QList<LYFakeLongzhuWeb::Poll> polls = web->polls();
        int failed = 0;
        for (const LYFakeLongzhuWeb::Poll &p : polls)
            failed += p.failed ? 1 : 0;
        QCOMPARE(failed, failures.size());
        QCOMPARE(records().size(), 2);
        QCOMPARE(records().at(1).data().value(QStringLiteral("message")).toString(), QStringLiteral("two"));
        // Every failed poll asked where the first reply left the cursor.
        for (const LYFakeLongzhuWeb::Poll &p : polls)
            if (p.failed)
                QCOMPARE(cursorOf(p), QStringLiteral("1/1"));
    }

    // A new start polls from "0/0" again, and finds the room again.
    void eachStartBeginsAtZero()
    {
        web->pushChat(LYFakeLongzhuWeb::chatMessage(LYFakeLongzhuWeb::user(1, QStringLiteral("a")), QStringLiteral("x")));
        dm->startDanMu(web->roomAddress());
        QTRY_VERIFY_WITH_TIMEOUT(web->polls().size() >= 2, 30000);
        dm->stopDanMu();
        QTRY_COMPARE(dm->pendingJobs(), 0);
        const int before = web->polls().size();
        QCOMPARE(cursorOf(web->polls().last()), QStringLiteral("1/1"));

        dm->startDanMu(web->roomAddress(LYFakeLongzhuWeb::RoomIdScript));
        QTRY_VERIFY_WITH_TIMEOUT(web->polls().size() > before, 30000);
        dm->stopDanMu();
        QCOMPARE(cursorOf(web->polls().at(before)), QStringLiteral("0/0"));
        QCOMPARE(web->room().requests().size(), 2);
        QCOMPARE(web->items().requestCount(), 2);
    }

    // The host's thread is busy while the polls bring 2,000 chats, a gift
    // that waits for the first gift list and a chat after it; then the
    // session ends. What the end lets out is what came first: here all of
    // it, before the end's lines (a new start's "准备连接弹幕~" included).
    void anEndingSessionLetsOutWhatCameFirst_data() { LYTest::LYEndingSession::addEnds(); }
    void anEndingSessionLetsOutWhatCameFirst()
    {
        QFETCH(LYTest::LYEndingSession::End, end);
        using Ending = LYTest::LYEndingSession;
        // The room's first session: no cache file, and the list does not answer.
        web->appData().writeServices(web->addresses(), {{QStringLiteral("giftlist.firstWaitMs"), 60000}});
        web->gifts().setAnswer(QStringLiteral("/api/v1/platform_gift/info"), LYTest::LYHttpAnswer::stall());
        web->setBatchSize(Ending::kRecords);
        // Made again: a receiver reads the wait when it is made.
        makeReceiver();
        dm->startDanMu(web->roomAddress());
        QVERIFY(LYTest::waitFor([&] { return status() == startLines(); }));
        QVERIFY(dm->awaitsFirstGiftList());
        lines = LYTest::LYReceivedLines();
        const QJsonObject viewer = LYFakeLongzhuWeb::user(7, QStringLiteral("观众"));
        const auto chat = [&](int, const QString &message) {
            return QList<QJsonObject>{LYFakeLongzhuWeb::chatMessage(viewer, message)};
        };
        web->pushChat(Ending::chats(Ending::kLines, chat) << LYFakeLongzhuWeb::giftMessage(viewer, QStringLiteral("11"), 2)
                                                           << chat(0, Ending::afterTheGift()));
        const QString wrong = Ending::endWhileBusy(*dm, lines.all(), end, web->roomAddress());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The host deletes or stops the chat from a line its own stop or start
    // hands it: the call's first line, or a chat queued behind a gift that
    // waits for the first gift list. Under the sanitizers, any use of the
    // deleted chat fails.
    void hostEndsTheChatInsideItsCall_data() { LYTest::LYEndingSession::addHostEndsInItsCallRows(true, false); }
    void hostEndsTheChatInsideItsCall()
    {
        using Ending = LYTest::LYEndingSession;
        QFETCH(Ending::End, end);
        QFETCH(bool, deletes);
        QFETCH(Ending::On, on);
        // The room's first session: no cache file, and the list does not answer.
        web->appData().writeServices(web->addresses(), {{QStringLiteral("giftlist.firstWaitMs"), 60000}});
        web->gifts().setAnswer(QStringLiteral("/api/v1/platform_gift/info"), LYTest::LYHttpAnswer::stall());
        Ending::Rig rig;
        rig.make = [this] {
            // Made after the wait was written: a receiver reads it when made.
            makeReceiver();
            return dm.release();
        };
        rig.room = web->roomAddress();
        rig.join = [this](Rara::LYDanMuReceiver &chat, const QString &room) {
            lines = LYTest::LYReceivedLines();
            chat.startDanMu(room);
            return LYTest::waitFor([&] { return status() == startLines() && chat.queuedRecords() == 0; });
        };
        rig.pushHeldGift = [this] {
            const QJsonObject viewer = LYFakeLongzhuWeb::user(7, QStringLiteral("观众"));
            web->pushChat({LYFakeLongzhuWeb::giftMessage(viewer, QStringLiteral("11"), 2),
                           LYFakeLongzhuWeb::chatMessage(viewer, Ending::afterTheGift())});
        };
        const QString wrong = Ending::hostEndsInItsCall(rig, end, deletes, on);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A start without a stop while a poll of the old session is on its way:
    // its answer, read after the new start's first line went out, is not
    // let out after that line.
    void aStartLetsNothingOfTheOldSessionOutAfterItsFirstLine()
    {
        struct Held
        {
            std::atomic<bool> holdNext{false};
            QSemaphore holding;
            QSemaphore answer;
        };
        // Shared: a test that gives up early leaves the server's thread
        // nothing destroyed to wait on.
        const auto held = std::make_shared<Held>();
        const QJsonObject viewer = LYFakeLongzhuWeb::user(7, QStringLiteral("观众"));
        const QByteArray old = LYFakeLongzhuWeb::pollReply(
            1, 1, QJsonArray{LYFakeLongzhuWeb::chatMessage(viewer, QStringLiteral("of the old session"))});
        web->chat().setHandler([held, old](const LYHttpRequest &) {
            if (held->holdNext.exchange(false)) {
                held->holding.release();
                held->answer.tryAcquire(1, 30000);
                return LYTest::LYHttpAnswer::make(200, old, "application/javascript");
            }
            return LYTest::LYHttpAnswer::make(200, LYFakeLongzhuWeb::pollReply(0, 0, QJsonArray()),
                                              "application/javascript");
        });
        dm->startDanMu(web->roomAddress());
        QVERIFY(LYTest::waitFor([&] { return status() == startLines(); }));
        held->holdNext = true;
        QVERIFY(held->holding.tryAcquire(1, 30000));

        // On the new start's first line the held poll answers; the host goes
        // on once the poll thread has moved past it (it polls again, or the
        // new session asks for its room page).
        bool armed = true;
        connect(dm.get(), &Rara::LongzhuDM::receiveMsg, this, [&](QString text, int kind) {
            if (!armed || kind != DanMuStatus || text != LYDanMuStatusText::prepareDanMu())
                return;
            armed = false;
            const int polls = web->chat().requestCount();
            const int pages = web->room().requestCount();
            held->answer.release();
            LYTest::waitWithoutEvents(
                [&] { return web->chat().requestCount() > polls || web->room().requestCount() > pages; }, 30000);
        });
        lines = LYTest::LYReceivedLines();
        dm->startDanMu(web->roomAddress());
        QVERIFY(LYTest::waitFor([&] { return status() == startLines(); }));
        QTest::qWait(200);
        QCOMPARE(records().size(), 0);
    }

    // Without a chat-polling host the chat starts as usual, says why in the
    // log and polls nothing; without a gift-items host that call is left out.
    void withoutHosts()
    {
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardAllButDebug);
        web->appData().writeServices({{QStringLiteral("longzhu.room"), web->room().urlText(QString())},
                                {QStringLiteral("longzhu.items"), QString()},
                                {QStringLiteral("longzhu.chat"), QString()},
                                {QStringLiteral("giftlist.api"), QString()}});
        dm->startDanMu(web->roomAddress());
        QTRY_COMPARE_WITH_TIMEOUT(status().size(), 4, 30000);
        QTest::qWait(300);
        QCOMPARE(web->chat().requestCount(), 0);
        QCOMPARE(web->items().requestCount(), 0);
        QVERIFY(log.count(QStringLiteral("services.ini longzhu.chat")) >= 1);
        QVERIFY(log.count(QStringLiteral("services.ini longzhu.items")) >= 1);
    }

    void pageAndPollAddresses_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("page");
        QTest::newRow("plain") << QStringLiteral("http://r.test/123") << QStringLiteral("http://r.test/123?from=challcontent");
        QTest::newRow("query") << QStringLiteral("http://r.test/123?a=1") << QStringLiteral("http://r.test/123?a=1&from=challcontent");
        QTest::newRow("fragment") << QStringLiteral("http://r.test/123#top") << QStringLiteral("http://r.test/123?from=challcontent#top");
    }
    void pageAndPollAddresses()
    {
        QFETCH(QString, room);
        QFETCH(QString, page);
        QCOMPARE(Rara::LongzhuDM::roomPageUrl(room), page);
        QCOMPARE(Rara::LongzhuDM::pollUrl(QStringLiteral("520520"), QStringLiteral("5/9")),
                 web->chat().urlText(QStringLiteral("/chatroom/msgsv2/520520/5/9/_c_1wt078i")));
    }
};

LY_TEST_MAIN_CORE(TestLongzhuDM)
#include "tst_LongzhuDM.moc"
