/*
 * Checks the welcome banner at three levels: the widget with its texts and avatar, the NoblesFSM
 * that runs one banner and reports when it is free, and the entry queue of LYGiftAnimation in
 * front of it. Avatars come from a local HTTP server with prepared answers, and the label's pixmap
 * shows what each answer led to. Starts and downloads finish in the event loop, so results are
 * polled, while checks that nothing changes wait a fixed time first.
 */
#include "LYFakeHttpServer.h"
#include "LYGiftAnimation.h"
#include "LYNoblesIntoRoomWid.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"
#include "LYWallFixtures.h"
#include "LYGiftWid.h"
#include "NoblesFSM.h"

#include <QElapsedTimer>
#include <QLabel>

namespace {

QLabel *label(QWidget *w, const char *name)
{
    QLabel *l = w->findChild<QLabel *>(QLatin1String(name));
    Q_ASSERT(l);
    return l;
}

NoblesInfo entry(const QString &name, const QString &avatar = QString())
{
    // NoblesInfo is filled by position, so these values must follow the order of its members; a
    // member added in the middle would shift the rest.
    return NoblesInfo{name, QStringLiteral("3"), QStringLiteral("子爵"), avatar, QStringLiteral("douyu")};
}

bool showsDefaultAvatar(LYNoblesIntoRoomWid *b)
{
    // The default picture is set by style sheet, not as a pixmap. Both halves count: a pixmap left
    // from an earlier entry fails the first one even though the sheet still names the default.
    return label(b, "label_icon")->pixmap(Qt::ReturnByValue).isNull() && label(b, "label_icon")->styleSheet().contains(QLatin1String("user_default.png"));
}

} // namespace

class TestLYNoblesIntoRoomWid : public QObject
{
    Q_OBJECT
private slots:
    void bannerShowsTitleAndNameAsPlainText()
    {
        LYNoblesIntoRoomWid b;
        // The name looks like markup. Under QLabel's default AutoText format it would be rendered
        // as rich text and the tag would vanish from view.
        b.initInfo(QStringLiteral("<img src=x>ann"), QStringLiteral("3"), QStringLiteral("子爵"), QString(),
                   QStringLiteral("douyu"));
        QCOMPARE(label(&b, "label_Sign")->text(), QStringLiteral("子爵"));
        QCOMPARE(label(&b, "label_NoblesName")->text(), QStringLiteral("<img src=x>ann"));
        QCOMPARE(label(&b, "label_NoblesName")->textFormat(), Qt::PlainText);
        QCOMPARE(label(&b, "label")->text(), QStringLiteral("欢迎"));
        QCOMPARE(b.size(), QSize(274, 48));
    }

    void avatars_data()
    {
        QTest::addColumn<LYTest::LYHttpAnswer>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("png") << LYTest::LYHttpAnswer::make(200, LYWallTest::png(100, 60), "image/png") << "round";
        // Status and content type both claim a picture, but the bytes do not decode. That leads to
        // the default avatar, whereas a failed request (the next two rows) leaves the old one in
        // place.
        QTest::newRow("no image") << LYTest::LYHttpAnswer::make(200, "not a picture", "image/png") << "default";
        QTest::newRow("error") << LYTest::LYHttpAnswer::make(404, "", "text/plain") << "unchanged";
        QTest::newRow("stall") << LYTest::LYHttpAnswer::stall() << "unchanged";
    }
    void avatars()
    {
        QFETCH(LYTest::LYHttpAnswer, answer);
        QFETCH(QString, expected);
        LYWallTimings fast = LYWallTest::fast();
        // Must stay below the 800 ms wait in the last branch, or the stalled row would be checked
        // while its fetch is still open.
        fast.fetchTimeoutMs = 500;
        LYWallTest::Timings t(fast);
        LYTest::LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setAnswer("/a.png", answer);
        LYNoblesIntoRoomWid b;
        // Something other than the default first, so "unchanged" shows.
        b.setAvatar(QPixmap::fromImage(QImage::fromData(LYWallTest::png(10, 10))));
        const qint64 before = label(&b, "label_icon")->pixmap(Qt::ReturnByValue).cacheKey();
        // With an address given, the picture already shown stays until an answer arrives; the rows
        // marked unchanged depend on that.
        b.initInfo(QStringLiteral("ann"), QStringLiteral("3"), QStringLiteral("子爵"),
                   server.urlText(QStringLiteral("/a.png")), QStringLiteral("douyu"));
        QTRY_COMPARE(server.requestCount(), 1);
        if (expected == QLatin1String("round")) {
            QTRY_VERIFY(label(&b, "label_icon")->pixmap(Qt::ReturnByValue).cacheKey() != before);
            const QImage shown = label(&b, "label_icon")->pixmap(Qt::ReturnByValue).toImage();
            // The 100 by 60 source has to come out square, at the banner's height of 48.
            QCOMPARE(shown.size(), QSize(48, 48));
            // The corner lies about 34 pixels from the centre at (24, 24), beyond the circle's
            // radius of 24.
            QCOMPARE(qAlpha(shown.pixel(0, 0)), 0);    // outside the circle
            QCOMPARE(qAlpha(shown.pixel(24, 24)), 255); // inside
        } else if (expected == QLatin1String("default")) {
            QTRY_VERIFY(showsDefaultAvatar(&b));
        } else {
            QTest::qWait(800);
            QCOMPARE(label(&b, "label_icon")->pixmap(Qt::ReturnByValue).cacheKey(), before);
        }
    }

    void aLateAvatarMissesTheNextEntry()
    {
        LYTest::LYFakeHttpServer server;
        QVERIFY(server.listen());
        LYTest::LYHttpAnswer slow = LYTest::LYHttpAnswer::make(200, LYWallTest::png(30, 30), "image/png");
        slow.pieceSize = 16;
        slow.pieceDelayMs = 30;
        server.setAnswer("/slow.png", slow);
        LYNoblesIntoRoomWid b;
        b.initInfo(QStringLiteral("ann"), {}, {}, server.urlText(QStringLiteral("/slow.png")), {});
        // Replaces the first entry while its avatar is still arriving. An empty address means the
        // default avatar, which the late picture must not cover.
        b.initInfo(QStringLiteral("bob"), {}, {}, QString(), {});
        auto *gone = new LYNoblesIntoRoomWid;
        gone->initInfo(QStringLiteral("cat"), {}, {}, server.urlText(QStringLiteral("/slow.png")), {});
        // Deleted with its request just begun; the server still has to see that request, which
        // makes the count 2.
        delete gone;
        QTRY_COMPARE(server.requestCount(), 2);
        QTest::qWait(800);
        QVERIFY(showsDefaultAvatar(&b));
    }

    void bannerRunsAndFrees()
    {
        LYWallTest::Timings t(LYWallTest::fast());
        // Declared before the NoblesFSM that is given a pointer to it, so it is destroyed after
        // it.
        QWidget box;
        NoblesFSM fsm(&box);
        // Connected before the start so that no emission is missed.
        QSignalSpy freed(&fsm, &NoblesFSM::freed);
        fsm.startAction(entry(QStringLiteral("ann")));
        QVERIFY(!fsm.isShowing()); // queued, not run inside the call
        QTRY_VERIFY(fsm.isShowing());
        QCOMPARE(label(fsm.banner(), "label_NoblesName")->text(), QStringLiteral("ann"));
        QTRY_COMPARE(freed.count(), 1);
        // Not polled: when freed has been emitted, the banner must already count as not showing.
        QVERIFY(!fsm.isShowing());
        // The banner is 274 wide, so at -280 its right edge is at -6 and it lies wholly outside
        // the parent.
        QCOMPARE(fsm.banner()->pos().x(), -280);
    }

    void theNextEntryWaitsForTheBanner()
    {
        // The system's timings: a banner counts as showing for ten seconds.
        LYWallTimings real;
        // Just this value is shortened; the banner's own ten seconds stay at their default, as
        // they are what is measured.
        real.cycleMs = 50;
        LYWallTest::Timings t(real);
        LYGiftAnimation a;
        QElapsedTimer timer;
        timer.start();
        a.addWelcomeNobles(entry(QStringLiteral("ann")));
        QTRY_VERIFY(a.banner()->isShowing());
        QTest::qWait(1000);
        a.addWelcomeNobles(entry(QStringLiteral("bob")));
        QTest::qWait(300);
        // About 1.3 s in, bob has had 300 ms to be started but must still be queued behind ann.
        QCOMPARE(a.queuedEntries(), 1);
        QCOMPARE(label(a.banner()->banner(), "label_NoblesName")->text(), QStringLiteral("ann"));
        // The limit is raised because the 5 s default of QTRY macros would run out before ann's
        // ten seconds do.
        QTRY_COMPARE_WITH_TIMEOUT(label(a.banner()->banner(), "label_NoblesName")->text(), QStringLiteral("bob"),
                                  30000);
        // The clock started before ann was added, so bob cannot appear before ten seconds on it;
        // 100 ms are allowed for early timers.
        QVERIFY2(timer.elapsed() >= 9900, qPrintable(QString::number(timer.elapsed())));
    }
};

LY_TEST_MAIN(TestLYNoblesIntoRoomWid)
#include "tst_LYNoblesIntoRoomWid.moc"
