/*
 * Follows texts to be spoken from the gift and chat slots of LYDanMuTTS, through the queue of its
 * LYTTSthread worker, to a speech client. The worker takes a text, hands it over by a signal that
 * the GUI thread handles, and waits for the client's ttsEnd or a time limit before the next. Tests
 * therefore have to run the event loop to see anything spoken, and some hold it back on purpose to
 * catch a text halfway. The rest covers stopping: the queue is emptied, the worker wakes, and
 * destruction joins it.
 */
#include "LYBaiduTTS.h"
#include "LYCallWatch.h"
#include "LYDanMuTTS.h"
#include "LYFakeHttpServer.h"
#include "LYScriptedSpeechPlayer.h"
#include "LYSpeechService.h"
#include "LYTestCa.h"
#include "LYTTSthread.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QElapsedTimer>

#include <atomic>
#include <memory>

namespace {

// A speech client that records what it is given and ends each text at once
// (from the event loop) or when told.
class FakeClient : public LYBaiduTTS
{
    Q_OBJECT
public:
    FakeClient() : LYBaiduTTS([](QObject *owner) { return new LYScriptedSpeechPlayer(owner); }) {}

    // Set to false, it leaves the worker waiting after a text until endOne is called or the
    // worker's time limit passes.
    bool endAtOnce = true;
    QStringList spoken;

    void speak(const QString &text) override
    {
        spoken << text;
        // Queued, so the end comes after speak has returned and not in the middle of the
        // hand-over. With this as context, the call is dropped if the client is deleted first.
        if (endAtOnce)
            QMetaObject::invokeMethod(this, [this] { emit ttsEnd(); }, Qt::QueuedConnection);
    }
    void endOne() { emit ttsEnd(); }
};

// In milliseconds. init uses it for the worker's first two timings, and nextTextWaitsForTheEnd
// scales its wait by it.
const int kFast = 20;

// Waits, without running events, until the worker sets the flag.
bool workerReached(const std::atomic<bool> &flag)
{
    QElapsedTimer t;
    t.start();
    // Sleeps instead of running events, since events would deliver the hand-over that
    // textTakenJustBeforeStopIsNotSpoken needs still pending.
    while (!flag && t.elapsed() < 30000)
        QThread::msleep(1);
    // False when the 30 s have passed without the flag being set.
    return flag;
}

GiftInfo gift(const QString &user, const QString &name)
{
    GiftInfo g;
    g.userName = user;
    g.giftName = name;
    return g;
}

} // namespace

class TestLYTTSthread : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYTest::LYTempAppData> m_appData;
    // Handed to LYDanMuTTS in init and not deleted here, so do not use it once m_tts has been
    // reset or replaced.
    FakeClient *m_client = nullptr;
    std::unique_ptr<LYDanMuTTS> m_tts;

    // Asked from m_tts on each call, so it follows when a test puts another LYDanMuTTS in place.
    LYTTSthread *worker() const { return m_tts->worker(); }

    // Speech on, one text handed to a client that never ends it, and every
    // pause of the worker long: only a stop can wake it.
    bool speakTextThatNeverEnds()
    {
        m_client->endAtOnce = false;
        // Waits that end by themselves only after LYCallWatch's limit.
        const int outlasts = LYTest::LYCallWatch::kOutlastsMs;
        worker()->setTimings(outlasts, outlasts, outlasts);
        worker()->appendText(QStringLiteral("one"), QStringLiteral("gift"));
        m_tts->setTTSActive(true);
        // One recorded text means the hand-over is done; from then on the worker has nothing but
        // the end or a stop to wait for.
        return LYTest::waitFor([&] { return m_client->spoken.size() == 1; });
    }

private slots:
    void init()
    {
        m_appData.reset(new LYTest::LYTempAppData);
        m_client = new FakeClient;
        m_tts.reset(new LYDanMuTTS(m_client, nullptr));
        // The third timing limits the wait for a lost end. At 30 s it is long enough that a second
        // text in these tests points to a real end, not to the limit.
        worker()->setTimings(kFast, kFast, 30000);
    }
    void cleanup()
    {
        // Goes before the application data, so the data outlives the worker that was started under
        // it.
        m_tts.reset();
        m_appData.reset();
    }

    void slotsMakeTheTexts()
    {
        // The percent markers guard against chained arg calls: with a template of %1 and %2,
        // filling in this user first would let the gift's name replace the %2 inside the user's
        // name as well.
        m_tts->giftInfoCountSlot(gift(QStringLiteral("甲%2"), QStringLiteral("火箭")));
        m_tts->barrageBroadcastSlot(BarrageInfo{QStringLiteral("乙"), QStringLiteral(" hi %1")});
        const auto queued = worker()->queued();
        QCOMPARE(queued.size(), 2);
        QCOMPARE(queued.at(0), qMakePair(QStringLiteral("感谢 甲%2 送出的 火箭 "), QStringLiteral("gift")));
        // Two spaces before hi: one belongs to the sentence, the other to the message, which is
        // passed on untrimmed.
        QCOMPARE(queued.at(1), qMakePair(QStringLiteral("乙 说  hi %1 "), QStringLiteral("barrage")));
    }

    void fullQueueDropsItsTenOldest()
    {
        for (int i = 0; i < 30; ++i)
            worker()->appendText(QString::number(i), QStringLiteral("gift"));
        worker()->appendText(QStringLiteral("new"), QStringLiteral("barrage"));
        const auto queued = worker()->queued();
        // The 31st text finds 30 waiting, so 0 to 9 are removed: 30 - 10 + 1 = 21, with 10 now in
        // front.
        QCOMPARE(queued.size(), 21);
        QCOMPARE(queued.first().first, QStringLiteral("10"));
        QCOMPARE(queued.last().first, QStringLiteral("new"));
    }

    void stoppedQueueRefusesTexts()
    {
        worker()->appendText(QStringLiteral("a"), QStringLiteral("gift"));
        // Switching speech off does two things checked here: it empties the queue, and it makes
        // later texts be refused rather than stored.
        m_tts->setTTSActive(false);
        QVERIFY(worker()->queued().isEmpty());
        m_tts->giftInfoCountSlot(gift(QStringLiteral("a"), QStringLiteral("b")));
        QVERIFY(worker()->queued().isEmpty());
    }

    void scope_data()
    {
        QTest::addColumn<bool>("gift");
        QTest::addColumn<bool>("barrage");
        QTest::addColumn<QString>("skip");
        QTest::newRow("both") << true << true << "";
        QTest::newRow("gifts only") << true << false << "barrage";
        QTest::newRow("chat only") << false << true << "gift";
        QTest::newRow("neither leaves it") << false << false << "gift";
    }
    void scope()
    {
        QFETCH(bool, gift);
        QFETCH(bool, barrage);
        // Sets the skipped kind to gift first, so that the row with neither kind chosen can show
        // that the earlier value stays.
        m_tts->setTTSScope(false, true);
        m_tts->setTTSScope(gift, barrage);
        QTEST(worker()->skipKind(), "skip");
    }

    void voiceSettings()
    {
        // With speech off, the 9s for speed, pitch and volume are ignored and the client keeps 5,
        // while the role is taken over even so.
        m_tts->setTTSActive(false);
        m_tts->setSpeakSpeed(9);
        m_tts->setTonalidade(9);
        m_tts->setVolume(9);
        m_tts->setTTSRole(4);
        QCOMPARE(m_client->speed(), 5);
        QCOMPARE(m_client->pitch(), 5);
        QCOMPARE(m_client->volume(), 5);
        QCOMPARE(m_client->speaker(), 4);
        m_tts->setTTSActive(true);
        // Three different values, so that two settings passed to the wrong setter would be
        // noticed.
        m_tts->setSpeakSpeed(8);
        m_tts->setTonalidade(7);
        m_tts->setVolume(6);
        QCOMPARE(m_client->speed(), 8);
        QCOMPARE(m_client->pitch(), 7);
        QCOMPARE(m_client->volume(), 6);
    }

    void skippedKindIsDiscardedUnspoken()
    {
        m_tts->setTTSScope(true, false);
        // The chat texts stand ahead of the gift in the queue. If one were spoken, it would come
        // first in the list compared below.
        for (int i = 0; i < 5; ++i)
            m_tts->barrageBroadcastSlot(BarrageInfo{QStringLiteral("n"), QString::number(i)});
        m_tts->giftInfoCountSlot(gift(QStringLiteral("a"), QStringLiteral("b")));
        m_tts->setTTSActive(true);
        QVERIFY(LYTest::waitFor([&] { return !m_client->spoken.isEmpty(); }));
        QCOMPARE(m_client->spoken, QStringList{QStringLiteral("感谢 a 送出的 b ")});
    }

    void nextTextWaitsForTheEnd()
    {
        m_client->endAtOnce = false;
        worker()->appendText(QStringLiteral("one"), QStringLiteral("gift"));
        worker()->appendText(QStringLiteral("two"), QStringLiteral("gift"));
        m_tts->setTTSActive(true);
        QVERIFY(LYTest::waitFor([&] { return m_client->spoken.size() == 1; }));
        QTest::qWait(5 * kFast); // several idle rounds: still waiting for the end
        QCOMPARE(m_client->spoken, QStringList{QStringLiteral("one")});
        m_client->endOne();
        QVERIFY(LYTest::waitFor([&] { return m_client->spoken.size() == 2; }));
        QCOMPARE(m_client->spoken.last(), QStringLiteral("two"));
    }

    void lostEndIsWaitedForBoundedly()
    {
        m_client->endAtOnce = false;
        // No end is ever signalled here, so the second text can come just from this 200 ms limit
        // running out.
        worker()->setTimings(kFast, kFast, 200);
        worker()->appendText(QStringLiteral("one"), QStringLiteral("gift"));
        worker()->appendText(QStringLiteral("two"), QStringLiteral("gift"));
        m_tts->setTTSActive(true);
        QVERIFY(LYTest::waitFor([&] { return m_client->spoken.size() == 2; }));
    }

    void stopWakesTheWorkerAtOnce()
    {
        QVERIFY(speakTextThatNeverEnds());
        m_tts->setTTSActive(false);
        // wait returns false when its limit passes first. The worker's own pauses are longer than
        // that limit, so true means the stop woke it.
        QVERIFY2(worker()->wait(LYTest::LYCallWatch::kLimitMs), "the worker waited out the speech");
    }

    void textTakenJustBeforeStopIsNotSpoken()
    {
        std::atomic<bool> handed{false};
        // A direct connection runs the lambda in the emitting worker thread, so the flag is set
        // although the GUI thread handles no events. This is also why it is atomic.
        connect(worker(), &LYTTSthread::getTTSSignals, worker(), [&] { handed = true; }, Qt::DirectConnection);
        worker()->appendText(QStringLiteral("late"), QStringLiteral("gift"));
        m_tts->setTTSActive(true);
        // The worker has taken it and handed it over; the GUI thread has not
        // seen it yet when speech goes off.
        QVERIFY(workerReached(handed));
        m_tts->setTTSActive(false);
        QVERIFY(worker()->wait(10000));
        // Delivers the hand-over that was still pending when speech went off; it has to be
        // dropped, not spoken.
        QCoreApplication::processEvents();
        QVERIFY(m_client->spoken.isEmpty());
        // Nothing is owed: speech on again speaks the next text at once.
        m_tts->setTTSActive(true);
        worker()->appendText(QStringLiteral("next"), QStringLiteral("gift"));
        QVERIFY(LYTest::waitFor([&] { return !m_client->spoken.isEmpty(); }));
        QCOMPARE(m_client->spoken, QStringList{QStringLiteral("next")});
    }

    void offAndOnAgainLeavesSpeechOn()
    {
        m_tts->setTTSActive(true);
        // Off and on follow each other at once, so a stop may still be under way when the start
        // comes; the last call has to win.
        for (int round = 0; round < 50; ++round) {
            m_tts->setTTSActive(false);
            m_tts->setTTSActive(true);
        }
        QVERIFY(!worker()->isStopped());
        worker()->appendText(QStringLiteral("still on"), QStringLiteral("gift"));
        QVERIFY(LYTest::waitFor([&] { return m_client->spoken.size() == 1; }));
        QVERIFY(worker()->isRunning());
    }

    void destroyedMidTextEndsWithinItsBound()
    {
        QVERIFY(speakTextThatNeverEnds());
        // The reset joins the worker inside the measured call. cleanup later resets an empty
        // pointer, which does nothing.
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { m_tts.reset(); }), "the delete waited out the speech");
    }

    // The real client's synthesis request is read by the service and never
    // answered: speech off ends the worker at once, and the queue goes.
    void stopEndsTheWorkerWhileSynthesisStalls()
    {
        LYTest::LYTestCa ca;
        QVERIFY2(ca.isValid(), qPrintable(ca.errorString()));
        LYTest::LYFakeHttpServer service;
        QVERIFY(service.listenTls(ca.serverCertificate(), ca.serverKey()));
        service.setAnswer("POST", QStringLiteral("/oauth/2.0/token"),
                          LYTest::LYHttpAnswer::make(200, "{\"access_token\": \"t\"}", "application/json"));
        service.setAnswer("GET", QStringLiteral("/text2audio"), LYTest::LYHttpAnswer::stall());
        // Comes before the client below is built, so that the client is created with the local
        // service already set.
        LYWallTest::useSpeechService(service, ca.caCertPath());
        // Replaces the LYDanMuTTS from init together with its fake client, so m_client must not be
        // used in the rest of this test.
        m_tts.reset(new LYDanMuTTS(
            new LYBaiduTTS([](QObject *owner) { return new LYScriptedSpeechPlayer(owner); }), nullptr));
        // Far longer than the 10 s wait below, so a worker that ends in time was ended by the
        // stop.
        worker()->setTimings(60000, 60000, 60000);
        worker()->appendText(QStringLiteral("stalled"), QStringLiteral("gift"));
        worker()->appendText(QStringLiteral("next"), QStringLiteral("gift"));
        m_tts->setTTSActive(true);
        // One request for the token and one for the synthesis, which is the one left unanswered.
        QVERIFY(LYTest::waitFor([&] { return service.requestCount() == 2; }));
        QVERIFY(worker()->isRunning());
        m_tts->setTTSActive(false);
        QVERIFY(worker()->wait(10000));
        QVERIFY(worker()->queued().isEmpty());
        // Still 2: the text waiting behind the stalled one was thrown away and not sent to the
        // service.
        QCOMPARE(service.requestCount(), 2);
        // The service and its certificates are locals. Without this reset the client would live
        // until cleanup, after both are gone.
        m_tts.reset();
    }

    // A worker that takes longer to leave than any join bound is waited for:
    // it is never terminated, which could leave the queue's lock held. Here
    // the hand-over of a text holds the worker for 11 s.
    void workerSlowToLeaveIsJoinedNotTerminated()
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> finished{false};
        // The direct connection makes the sleep run in the worker itself, between taking the text
        // and waiting for its end.
        connect(worker(), &LYTTSthread::getTTSSignals, worker(), [&] {
            entered = true;
            QThread::msleep(11000);
            finished = true;
        }, Qt::DirectConnection);
        worker()->appendText(QStringLiteral("slow"), QStringLiteral("gift"));
        m_tts->setTTSActive(true);
        QVERIFY(workerReached(entered));
        m_tts.reset();
        // True just when the reset waited out the whole sleep, as the flag is set after it. The
        // flags are locals, so the join must be over before this test returns.
        QVERIFY(finished);
    }

    void burstStaysBoundedAndInOrder()
    {
        m_tts->setTTSActive(true);
        int largest = 0;
        for (int i = 0; i < 10000; ++i) {
            worker()->appendText(QString::number(i), QStringLiteral("gift"));
            largest = qMax(largest, worker()->queued().size());
            // Events run just now and then, so the queue fills between these calls and has to drop
            // texts.
            if (i % 100 == 0)
                QCoreApplication::processEvents();
        }
        QVERIFY(largest <= LYTTSthread::MaxQueued);
        QVERIFY(LYTest::waitFor([&] { return worker()->queued().isEmpty(); }));
        // Dropping takes the oldest texts, so the last one offered must survive and be spoken.
        QVERIFY(LYTest::waitFor([&] { return m_client->spoken.contains(QStringLiteral("9999")); }));
        int previous = -1;
        for (const QString &text : m_client->spoken) {
            // Gaps are allowed, since texts may be dropped: 12, 13, 24 passes, while a repeated or
            // swapped number fails.
            QVERIFY2(text.toInt() > previous, qPrintable(text));
            previous = text.toInt();
        }
    }
};

// FakeClient has Q_OBJECT too and sits in an unnamed namespace, so the moc output must be included
// in this same file to see it.
LY_TEST_MAIN_CORE(TestLYTTSthread)
#include "tst_LYTTSthread.moc"
