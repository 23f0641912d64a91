/*
 * Runs the gift wall from queued gift to shown bubble and checks each stage. Gifts enter through
 * addNewGift, wait in a queue, and are handed by a scheduler to a lane whose bubble shows user,
 * count and icon for a hold time. Because the hand-over is asynchronous, most checks poll with
 * QTRY macros. A Timings object, where used, is created before the animation so that it stands for
 * the animation's whole life. The icon tests use a bubble alone, with a prepared cache file or a
 * local HTTP server as its source.
 */
#include "GiftFSM.h"
#include "LYFakeHttpServer.h"
#include "LYGiftAnimation.h"
#include "LYGiftWid.h"
#include "LYLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"
#include "LYWallFixtures.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QFile>
#include <QMovie>
#include <QTimer>

using LYWallTest::gift;

namespace {

QLabel *label(QWidget *w, const char *name)
{
    // Children are looked up by object name, so renaming a label in the widget stops the test here
    // in a debug build.
    QLabel *l = w->findChild<QLabel *>(QLatin1String(name));
    Q_ASSERT(l);
    return l;
}

QString laneUser(LYGiftAnimation &a, int lane)
{
    // An idle lane reads as an empty string, so a name left over in its bubble cannot satisfy a
    // comparison.
    return a.lane(lane)->isShowing() ? a.lane(lane)->userName() : QString();
}

QString laneCount(LYGiftAnimation &a, int lane)
{
    return label(a.lane(lane)->bubble(), "label_num")->text();
}

// The hold of a lane's bubble.
QTimer *holdOf(LYGiftAnimation &a, int lane)
{
    // The timer's object name is built from the lane's top: lane 4 with top 380 gives giftHold380.
    // findChild returns null when no timer has that name, so callers check the result.
    return a.findChild<QTimer *>(QStringLiteral("giftHold%1").arg(a.lane(lane)->laneTop()));
}

} // namespace

class TestLYGiftAnimation : public QObject
{
    Q_OBJECT
private slots:
    // The rows also fix the number of drop messages: 32 - 31 = 1 for small gifts and 320 - 300 =
    // 20 for big ones.
    void queueLimits_data()
    {
        QTest::addColumn<bool>("big");
        QTest::addColumn<int>("offered");
        QTest::addColumn<int>("kept");
        QTest::newRow("small: 31 wait, the 32nd is dropped") << false << 32 << 31;
        QTest::newRow("big: past the small limit, up to 300") << true << 320 << 300;
    }
    void queueLimits()
    {
        QFETCH(bool, big);
        QFETCH(int, offered);
        QFETCH(int, kept);
        // With these timings no gift leaves the queue during the loop, so the count afterwards is
        // the limit itself.
        LYWallTest::Timings t(LYWallTest::frozen());
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardAllButDebug);
        LYGiftAnimation a;
        // A different user per gift keeps one gift from being a repeat of another.
        for (int i = 0; i < offered; ++i)
            a.addNewGift(gift(QString::number(i), QStringLiteral("g"), 1, big ? 100 : 1));
        QCOMPARE(a.queuedGifts(), kept);
        QCOMPARE(log.count(QStringLiteral("gift dropped")), offered - kept);
    }

    void bigGiftJoinsAFullSmallQueue()
    {
        LYWallTest::Timings t(LYWallTest::frozen());
        LYGiftAnimation a;
        for (int i = 0; i < 40; ++i)
            a.addNewGift(gift(QString::number(i), QStringLiteral("g")));
        // The forty small gifts leave 31 waiting, so a count of 32 means the big one was let in
        // past the small limit.
        a.addNewGift(gift(QStringLiteral("rich"), QStringLiteral("rocket"), 1, 500));
        QCOMPARE(a.queuedGifts(), 32);
    }

    void entriesAreBounded()
    {
        LYWallTest::Timings t(LYWallTest::frozen());
        LYGiftAnimation a;
        // The loop has to offer at least EntryLimit entries; raising that constant above 40 needs
        // a longer loop here.
        for (int i = 0; i < 40; ++i)
            a.addWelcomeNobles(NoblesInfo{QString::number(i), QStringLiteral("3"), {}, {}, {}});
        QCOMPARE(a.queuedEntries(), LYGiftAnimation::EntryLimit);
    }

    void lanesFillTopFirstAndTheSeventhWaits()
    {
        LYWallTimings fast = LYWallTest::fast();
        // The hold must outlast the checks of the first six lanes. If lane 4 were free again
        // before lane 9 had been read, u6 could already have replaced u0.
        fast.smallHoldMs = 1500;
        LYWallTest::Timings t(fast);
        LYGiftAnimation a;
        a.show();
        for (int i = 0; i < 7; ++i)
            a.addNewGift(gift(QStringLiteral("u%1").arg(i), QStringLiteral("g")));
        // The user number is the lane number less 4: lane 4 shows u0 and lane 9 shows u5.
        for (int lane = 4; lane < 10; ++lane)
            QTRY_COMPARE(laneUser(a, lane), QStringLiteral("u%1").arg(lane - 4));
        // The tops fit a step of 60: 380 + 5 * 60 = 680.
        QCOMPARE(a.lane(4)->laneTop(), 380);
        QCOMPARE(a.lane(9)->laneTop(), 680);
        QCOMPARE(a.queuedGifts(), 1);
        for (int lane = 0; lane < 4; ++lane)
            QVERIFY(!a.lane(lane)->isShowing());
        // The first lane to free takes the seventh.
        QTRY_VERIFY(laneUser(a, 4) == QLatin1String("u6") || laneUser(a, 5) == QLatin1String("u6")
                    || laneUser(a, 9) == QLatin1String("u6"));
        QCOMPARE(a.queuedGifts(), 0);
    }

    void bigGiftsTakeOnlyTheUpperLanes()
    {
        LYWallTimings fast = LYWallTest::fast();
        // A minute outlasts the test, so b0 to b3 keep the four upper lanes and b4 cannot get one
        // by waiting.
        fast.bigHoldMs = 60000;
        LYWallTest::Timings t(fast);
        LYGiftAnimation a;
        for (int i = 0; i < 5; ++i)
            a.addNewGift(gift(QStringLiteral("b%1").arg(i), QStringLiteral("rocket"), 1, 10));
        for (int lane = 0; lane < 4; ++lane)
            QTRY_COMPARE(laneUser(a, lane), QStringLiteral("b%1").arg(lane));
        // The same step of 60 as in the small lanes: 140 + 3 * 60 = 320, and lane 4 follows at
        // 380.
        QCOMPARE(a.lane(0)->laneTop(), 140);
        QCOMPARE(a.lane(3)->laneTop(), 320);
        // The fifth waits for a big lane although every small lane is free.
        QTest::qWait(100);
        QCOMPARE(a.queuedGifts(), 1);
        for (int lane = 4; lane < 10; ++lane)
            QVERIFY(!a.lane(lane)->isShowing());
    }

    // The hold is a timer the row stops and ends itself: a loaded machine,
    // which only delays timers and waits, cannot end the first hold before
    // the repeat, and a hold running again can only be the repeat's.
    void aRepeatAddsToTheShownCountAndHoldsAgain()
    {
        LYWallTimings fast = LYWallTest::fast();
        // An hour, so the hold cannot run out by itself; the test ends it by hand further down.
        fast.smallHoldMs = 3600 * 1000;
        LYWallTest::Timings t(fast);
        LYGiftAnimation a;
        // Looked up before any gift is added: the timer exists, with its interval set, as soon as
        // the animation is built.
        QTimer *hold = holdOf(a, 4);
        QVERIFY(hold);
        QCOMPARE(hold->interval(), fast.smallHoldMs);
        a.addNewGift(gift(QStringLiteral("ann"), QStringLiteral("rose"), 2));
        QTRY_COMPARE(laneUser(a, 4), QStringLiteral("ann"));
        QVERIFY(LYTest::waitFor([&] { return hold->isActive(); })); // landed: the hold runs
        hold->stop();
        // Same user and same gift make a repeat, so the count becomes 2 + 3 = 5 and lane 5 stays
        // empty.
        a.addNewGift(gift(QStringLiteral("ann"), QStringLiteral("rose"), 3));
        QTRY_COMPARE(laneCount(a, 4), QStringLiteral("5"));
        QVERIFY(!a.lane(5)->isShowing());
        // This check does not poll: once the count reads 5, the hold has to be running already.
        QVERIFY2(hold->isActive(), "the repeat did not hold the bubble again");
        QVERIFY(a.lane(4)->isShowing());
        // The bubble is gone when endWait returns, but the lane is given back a little later,
        // which is why laneTaken is polled.
        LYWallTest::endWait(hold);
        QVERIFY(!a.lane(4)->isShowing());
        QTRY_VERIFY(!a.laneTaken(4));
    }

    void aLaneFreesOnlyAfterItsPendingUpdate()
    {
        // The GUI thread is late: the hold ends while an update is queued.
        LYWallTimings fast = LYWallTest::fast();
        fast.smallHoldMs = 200;
        LYWallTest::Timings t(fast);
        LYGiftAnimation a;
        a.addNewGift(gift(QStringLiteral("ann"), QStringLiteral("rose"), 1));
        QTRY_COMPARE(laneUser(a, 4), QStringLiteral("ann"));
        // The repeat should bring the shown count to 1 + 4 = 5 before the lane is given back. An
        // empty queue below means the scheduler has taken the update, not yet that the bubble
        // shows it.
        a.addNewGift(gift(QStringLiteral("ann"), QStringLiteral("rose"), 4));
        QTRY_COMPARE(a.queuedGifts(), 0);
        // The scheduler handed the update; the bubble shows it whatever the timer did.
        QTRY_COMPARE(laneCount(a, 4), QStringLiteral("5"));
        QTRY_VERIFY(!a.laneTaken(4));
    }

    void destructionJoinsTheSchedulerMidRun()
    {
        LYWallTest::Timings t(LYWallTest::fast());
        for (int round = 0; round < 5; ++round) {
            auto *a = new LYGiftAnimation;
            // Twenty gifts are more than the six small lanes hold at once, so the delete 15 ms
            // later can fall while some still wait and others are being started.
            for (int i = 0; i < 20; ++i)
                a->addNewGift(gift(QString::number(i), QStringLiteral("g")));
            QTest::qWait(15);
            delete a; // must not hang or leave a queued start on a deleted lane
        }
        // Runs the event loop once more, so that a start left behind by one of the rounds would
        // show up here.
        QTest::qWait(50);
    }

    void realPaceSeventhWaitsForAHold()
    {
        // The system's own timings: a small hold is 2 s after a flight of
        // 60 ms (lane 680) to 900 ms (lane 380).
        LYGiftAnimation a;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 7; ++i)
            a.addNewGift(gift(QStringLiteral("u%1").arg(i), QStringLiteral("g")));
        // QTRY macros give up after 5 s by default; the longer limit leaves room for a slow
        // machine on top of flight and hold.
        QTRY_VERIFY_WITH_TIMEOUT(a.queuedGifts() == 0, 30000);
        // The seventh gift needs a lane to become free, so one 2 s hold must have passed. The
        // floor lies 100 ms lower because Qt's coarse timers may fire up to 5 percent early.
        QVERIFY2(timer.elapsed() >= 1900, qPrintable(QString::number(timer.elapsed())));
    }

    void iconFromCacheAnimatesGifsOnly_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("animated");
        // The .invalid domain is reserved and does not resolve, so the icon can come from nowhere
        // but the cache file.
        QTest::newRow("gif") << QStringLiteral("http://icons.invalid/a/rocket.gif") << LYWallTest::gif() << true;
        QTest::newRow("png") << QStringLiteral("http://icons.invalid/a/rose.png") << LYWallTest::png(8, 8) << false;
    }
    void iconFromCacheAnimatesGifsOnly()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, body);
        QFETCH(bool, animated);
        LYTest::LYTempAppData appData;
        const QString cache = LYGiftWid::iconCacheFile(QStringLiteral("douyu"), address);
        // QFile does not create missing folders, so the open below would fail without this.
        QVERIFY(QDir().mkpath(LYGiftWid::iconFolder()));
        QFile f(cache);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(body);
        // Closing flushes the bytes to disk before the bubble reads the file.
        f.close();
        LYGiftWid w;
        w.setGiftInfo(QStringLiteral("ann"), QStringLiteral("g"), address, 1, QStringLiteral("douyu"));
        QCOMPARE(label(&w, "label_icon")->movie() != nullptr, animated);
        // The bubble has a movie object in both rows, as it is dereferenced here even for the png;
        // the label is given it just for the gif.
        QCOMPARE(w.movie()->state() == QMovie::Running, animated);
        if (!animated)
            QCOMPARE(label(&w, "label_icon")->pixmap(Qt::ReturnByValue).size(), QSize(8, 8));
    }

    void cacheFileNamesAreSafe_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "douyu" << "https://x/y/rose.png" << "douyu_rose.png";
        // The name is what follows the last slash, query included. From i.png?a=b|c the ? and the
        // | become underscores, while the = stays.
        QTest::newRow("query") << "huya" << "http://x/i.png?a=b|c" << "huya_i.png_a=b_c";
        // One underscore per reserved character, without merging: > and the quote next to it give
        // the double underscore before e.
        QTest::newRow("reserved") << "bili" << "http://x/a*b:c<d>\"e" << "bili_a_b_c_d__e";
        // The platform's underscore is kept even when the platform is empty, so a lone dot becomes
        // _. and no longer names the folder itself.
        QTest::newRow("dot dot") << "" << "http://x/." << "_.";
        // A slash in the platform is replaced too; otherwise it would add a folder level to the
        // path.
        QTest::newRow("platform with slash") << "a/b" << "http://x/y.png" << "a_b_y.png";
    }
    void cacheFileNamesAreSafe()
    {
        QFETCH(QString, platform);
        QFETCH(QString, address);
        QFETCH(QString, name);
        QCOMPARE(LYGiftWid::iconCacheFile(platform, address), LYGiftWid::iconFolder() + QLatin1Char('/') + name);
    }

    void fetchedIcons_data()
    {
        QTest::addColumn<LYTest::LYHttpAnswer>("answer");
        QTest::addColumn<bool>("cached");
        QTest::newRow("png") << LYTest::LYHttpAnswer::make(200, LYWallTest::png(12, 12), "image/png") << true;
        QTest::newRow("no image") << LYTest::LYHttpAnswer::make(200, "<html>", "text/html") << false;
        QTest::newRow("error") << LYTest::LYHttpAnswer::make(500, "", "text/plain") << false;
        QTest::newRow("stall") << LYTest::LYHttpAnswer::stall() << false;
    }
    void fetchedIcons()
    {
        QFETCH(LYTest::LYHttpAnswer, answer);
        QFETCH(bool, cached);
        LYWallTimings fast = LYWallTest::fast();
        // Shorter than the 800 ms wait below, so the stalled fetch has been given up before the
        // cache and icon are checked.
        fast.fetchTimeoutMs = 500;
        LYWallTest::Timings t(fast);
        // The cache name holds just the platform and the last part of the address, so the rows
        // share douyu_rose.png. Fresh application data per row keeps the png row's file from
        // answering for the later ones.
        LYTest::LYTempAppData appData;
        LYTest::LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setAnswer("/icons/rose.png", answer);
        const QString address = server.urlText(QStringLiteral("/icons/rose.png"));
        const QString cache = LYGiftWid::iconCacheFile(QStringLiteral("douyu"), address);
        LYGiftWid w;
        // A pixmap's cache key changes when its content does, so an equal key later means the icon
        // was left alone.
        const qint64 before = label(&w, "label_icon")->pixmap(Qt::ReturnByValue).cacheKey();
        w.setGiftInfo(QStringLiteral("ann"), QStringLiteral("rose"), address, 1, QStringLiteral("douyu"));
        QTRY_COMPARE(server.requestCount(), 1);
        if (cached) {
            QTRY_VERIFY(QFile::exists(cache));
            QTRY_COMPARE(label(&w, "label_icon")->pixmap(Qt::ReturnByValue).size(), QSize(12, 12));
        } else {
            QTest::qWait(800); // past the fetch's time-out
            QVERIFY(!QFile::exists(cache));
            QCOMPARE(label(&w, "label_icon")->pixmap(Qt::ReturnByValue).cacheKey(), before);
        }
        // A second bubble of that icon is served from the cache, or asks again.
        LYGiftWid again;
        again.setGiftInfo(QStringLiteral("bob"), QStringLiteral("rose"), address, 1, QStringLiteral("douyu"));
        QTest::qWait(100);
        // A cached icon keeps the count at 1. After a failure nothing was stored, so the second
        // bubble's request makes it 2.
        QCOMPARE(server.requestCount(), cached ? 1 : 2);
    }

    void aLateIconMissesTheNextGiftAndDeletedBubbles()
    {
        LYTest::LYTempAppData appData;
        LYTest::LYFakeHttpServer server;
        QVERIFY(server.listen());
        LYTest::LYHttpAnswer slow = LYTest::LYHttpAnswer::make(200, LYWallTest::png(12, 12), "image/png");
        // Small pieces with pauses stretch the download, so it is still under way when the bubble
        // moves on to its next gift.
        slow.pieceSize = 16;
        slow.pieceDelayMs = 30;
        server.setAnswer("/slow.png", slow);
        const QString address = server.urlText(QStringLiteral("/slow.png"));
        LYGiftWid w;
        w.setGiftInfo(QStringLiteral("ann"), QStringLiteral("rose"), address, 1, QStringLiteral("douyu"));
        // Takes over the bubble while the first icon is on its way. The empty address starts no
        // fetch of its own, so the request count of 2 below is made up of the two rose gifts.
        w.setGiftInfo(QStringLiteral("bob"), QStringLiteral("kiss"), QString(), 1, QStringLiteral("douyu"));
        const qint64 shown = label(&w, "label_icon")->pixmap(Qt::ReturnByValue).cacheKey();
        // This bubble is deleted before the event loop runs again, yet its request must still
        // reach the server. The added ?2 gives its icon a cache name apart from the first one.
        auto *gone = new LYGiftWid;
        gone->setGiftInfo(QStringLiteral("cat"), QStringLiteral("rose"), address + QStringLiteral("?2"), 1,
                          QStringLiteral("douyu"));
        delete gone;
        // The first icon is still stored for later use although its gift has left the bubble; what
        // must not change is the label.
        QTRY_VERIFY(QFile::exists(LYGiftWid::iconCacheFile(QStringLiteral("douyu"), address)));
        QTRY_COMPARE(server.requestCount(), 2);
        QTest::qWait(200);
        QCOMPARE(label(&w, "label_icon")->pixmap(Qt::ReturnByValue).cacheKey(), shown);
    }
};

// The test class has Q_OBJECT inside a .cpp file, so its moc output is included below; without it
// the program does not link.
LY_TEST_MAIN(TestLYGiftAnimation)
#include "tst_LYGiftAnimation.moc"
