#include "DouyuDM.h"
#include "LYCallWatch.h"
#include "LYHostQueue.h"
#include "LYDanMuRecord.h"
#include "LYDouyuRoom.h"
#include "LYEndingSession.h"
#include "LYLogCapture.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <memory>

using LYTest::LYFakeDouyuServer;
using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;
using Rara::DouyuDM;

namespace {

const QString kSite = LYTest::LYDouyuRoom::site();
const QByteArray kGiftList = R"({"code":0,"data":{"55":{"name":"火箭","price":200,"iconUrl":""}}})";
// What the log says when the wait, or a flood, ends a gift's wait for the
// list.
const QString kWaitGaveUp = QStringLiteral("the gift list has not come in time");

QJsonObject recordData(const QString &record)
{
    return QJsonDocument::fromJson(record.toUtf8()).object().value(QStringLiteral("data")).toObject();
}

// How the gift-list service answers the receiver's first fetch.
enum class Service { AnswersLate, Stalls, Fails, StallsBesideACache };
// What the test does once the gift has come.
enum class Then { Waits, Stops, Deletes };

struct Line
{
    QString text;
    int kind;
    qint64 atMs;
    // Turns of the event loop seen before it came.
    int turn;
};

// The Unix second now, as records write it.
qint64 recordSecondNow()
{
    return LYDanMuRecord::timeNow().toLongLong();
}

} // namespace

Q_DECLARE_METATYPE(Service)
Q_DECLARE_METATYPE(Then)

// A room's first session (no cache file): a gift that comes before the first
// gift list waits for it, and the records after it wait behind it.
class TestLYGiftWait : public QObject
{
    Q_OBJECT

    LYTest::LYDouyuRoom m_room;
    std::unique_ptr<DouyuDM> m_dm;
    QElapsedTimer m_clock;
    QVector<Line> m_lines;
    int m_turns = 0;
    // What the host spends on each record it is handed.
    int m_hostSlotUs = 0;

    QVector<Line> records() const
    {
        QVector<Line> out;
        for (const Line &l : m_lines)
            if (l.kind != DanMuStatus)
                out << l;
        return out;
    }
    int indexOf(const QString &status) const
    {
        for (int i = 0; i < m_lines.size(); ++i)
            if (m_lines.at(i).kind == DanMuStatus && m_lines.at(i).text == status)
                return i;
        return -1;
    }
    int lastIndexOfKind(int kind) const
    {
        for (int i = m_lines.size() - 1; i >= 0; --i)
            if (m_lines.at(i).kind == kind)
                return i;
        return -1;
    }
    // A list that stalls does so for longer than any wait of the test.
    bool open(int waitMs)
    {
        return m_room.open({{QStringLiteral("giftlist.firstWaitMs"), waitMs},
                            {QStringLiteral("http.totalTimeoutMs"), LYTest::LYCallWatch::kOutlastsMs}});
    }
    // Stops or deletes the receiver; true when the call returned while the
    // list still stalled (or never came).
    bool endsWhileTheListStalls(bool deletes)
    {
        return LYTest::LYCallWatch::returnsWhileItGoesOn(
            [&] {
                if (deletes)
                    m_dm.reset();
                else
                    m_dm->stopDanMu();
            },
            [&] { m_room.http->closeConnections(); });
    }
    void newReceiver()
    {
        m_clock.start();
        m_dm.reset(new DouyuDM);
        connect(m_dm.get(), &DouyuDM::receiveMsg, this,
                [this](QString text, int kind) {
                    m_lines.append({text, kind, m_clock.elapsed(), m_turns});
                    QElapsedTimer slot;
                    slot.start();
                    while (slot.nsecsElapsed() < m_hostSlotUs * 1000LL) {
                    }
                });
    }
    // Started and in the room, with the gift list on its way.
    bool startInRoom()
    {
        m_dm->startDanMu(kSite + QStringLiteral("/4321"));
        return m_room.chat->waitForRequests(QStringLiteral("joingroup"));
    }

private slots:
    void init()
    {
        m_lines.clear();
        m_turns = 0;
        m_hostSlotUs = 0;
    }
    void cleanup()
    {
        m_dm.reset();
        m_room.close();
    }

    void firstGiftWaitsForTheList_data()
    {
        QTest::addColumn<Service>("service");
        QTest::addColumn<Then>("then");
        QTest::addColumn<int>("waitMs");    // [Limits] giftlist.firstWaitMs
        QTest::addColumn<bool>("holds");    // the gift is held
        QTest::addColumn<QString>("name");  // of the gift record
        QTest::addColumn<QString>("price"); // of 3 gifts
        QTest::addColumn<int>("minOutMs");  // the gift goes out no sooner after it came
        // The wait's time, not the list, a stop or a delete, let it out.
        QTest::addColumn<bool>("waitGaveUp");
        // The list answers 1.2 s after the hold was seen, in a later second
        // than the gift came in; the wait is far longer.
        QTest::newRow("the list comes 1.2 s after the gift: named and priced")
            << Service::AnswersLate << Then::Waits << 60000 << true << QStringLiteral("火箭") << QStringLiteral("6")
            << 1100 << false;
        QTest::newRow("the list stalls: the default entry once the wait ends")
            << Service::Stalls << Then::Waits << 1500 << true << QStringLiteral("55") << QStringLiteral("0") << 1400
            << true;
        QTest::newRow("the list fails: the default entry once it has")
            << Service::Fails << Then::Waits << 60000 << true << QStringLiteral("55") << QStringLiteral("0") << 0
            << false;
        QTest::newRow("a stop during the wait: out before the stop's lines")
            << Service::Stalls << Then::Stops << 60000 << true << QStringLiteral("55") << QStringLiteral("0") << 0
            << false;
        QTest::newRow("a delete during the wait: out before the receiver goes")
            << Service::Stalls << Then::Deletes << 60000 << true << QStringLiteral("55") << QStringLiteral("0") << 0
            << false;
        // Not a first session: the cache file serves at once.
        QTest::newRow("the list stalls beside a cache file: named from it at once")
            << Service::StallsBesideACache << Then::Waits << 60000 << false << QStringLiteral("旧火箭")
            << QStringLiteral("3") << 0 << false;
    }
    void firstGiftWaitsForTheList()
    {
        QFETCH(Service, service);
        QFETCH(Then, then);
        QFETCH(int, waitMs);
        QFETCH(bool, holds);
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(int, minOutMs);
        QFETCH(bool, waitGaveUp);
        LYTest::LYLogCapture log;
        QVERIFY(open(waitMs));
        // The service answers once the test has seen the gift held; shared,
        // so a test that gives up early leaves the server's thread nothing
        // destroyed to wait on.
        const auto held = std::make_shared<QSemaphore>();
        switch (service) {
        case Service::AnswersLate:
            m_room.http->setHandler([held](const LYTest::LYHttpRequest &) {
                if (held->tryAcquire(1, 30000))
                    QThread::msleep(1200);
                return LYHttpAnswer::make(200, kGiftList, "application/json");
            });
            break;
        case Service::StallsBesideACache: {
            QFile cache(m_room.appData->file(QStringLiteral("Deveruv/DanMuGiftJson/douyuGiftJson.json")));
            QVERIFY(QDir().mkpath(QFileInfo(cache).path()));
            QVERIFY(cache.open(QIODevice::WriteOnly));
            cache.write(R"({"55":{"name":"旧火箭","price":100,"iconUrl":""}})");
        }
            Q_FALLTHROUGH();
        case Service::Stalls:
            m_room.http->setDefaultAnswer(LYHttpAnswer::stall());
            break;
        case Service::Fails:
            m_room.http->setHandler([held](const LYTest::LYHttpRequest &) {
                held->tryAcquire(1, 30000);
                return LYHttpAnswer::make(500, "busy");
            });
            break;
        }

        newReceiver();
        QVERIFY(startInRoom());
        if (holds)
            QVERIFY(m_dm->awaitsFirstGiftList());
        const qint64 pushedAt = m_clock.elapsed();
        const qint64 pushSecond = recordSecondNow();
        m_room.chat->push(LYFakeDouyuServer::giftMessage("2", "乙", "55", "3")
                          + LYFakeDouyuServer::chatMessage("1", "甲", "after the gift"));
        if (holds) {
            // The gift and the chat have been read and wait for the list.
            QVERIFY(LYTest::waitFor([&] { return m_dm->isHoldingRecords() && m_dm->queuedRecords() >= 2; }));
            QVERIFY(records().isEmpty());
        } else {
            QVERIFY(LYTest::waitFor([&] { return records().size() >= 2; }));
        }
        // Both have been read by now: they came in no later than this second.
        const qint64 heldSecond = recordSecondNow();
        held->release();

        if (then != Then::Waits)
            QVERIFY2(endsWhileTheListStalls(then == Then::Deletes), "the call waited for the list");
        QVERIFY(LYTest::waitFor([&] { return records().size() >= 2; }, 30000));

        const QVector<Line> got = records();
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0).kind, int(DanMuGift));
        const QJsonObject gift = recordData(got.at(0).text);
        QCOMPARE(gift.value("giftName").toString(), name);
        QCOMPARE(gift.value("giftPrice").toString(), price);
        QCOMPARE(got.at(1).kind, int(DanMuBarrage));
        const QJsonObject chat = recordData(got.at(1).text);
        QCOMPARE(chat.value("message").toString(), QStringLiteral("after the gift"));
        // Both carry the second they came in, not the one they went out in.
        for (const QJsonObject &d : {gift, chat}) {
            const qint64 second = d.value("time").toString().toLongLong();
            QVERIFY2(second >= pushSecond && second <= heldSecond,
                     qPrintable(QStringLiteral("%1 not within %2..%3").arg(second).arg(pushSecond).arg(heldSecond)));
        }
        // Never sooner than what it waited for: a lower bound only, which a
        // loaded machine cannot break.
        const qint64 outMs = got.at(0).atMs - pushedAt;
        QVERIFY2(outMs >= minOutMs, qPrintable(QString::number(outMs)));
        QCOMPARE(log.count(kWaitGaveUp) > 0, waitGaveUp);
        if (then == Then::Stops)
            QVERIFY(lastIndexOfKind(DanMuBarrage) < indexOf(LYDanMuStatusText::prepareLeave()));
        qInfo("first gift: came at %lld ms, went out at %lld ms (%lld ms later), named \"%s\", priced \"%s\"",
              pushedAt, got.at(0).atMs, outMs, qPrintable(gift.value("giftName").toString()),
              qPrintable(gift.value("giftPrice").toString()));
        if (m_dm)
            QVERIFY2(endsWhileTheListStalls(true), "the delete waited for the list");
    }

    // Once the first fetch has ended the wait is over: a gift the table
    // lacks goes out with the default entry at once.
    void giftsAfterTheFirstListWaitNoMore()
    {
        QVERIFY(open(20000));
        m_room.http->setDefaultAnswer(LYHttpAnswer::make(200, kGiftList, "application/json"));
        newReceiver();
        QVERIFY(startInRoom());
        QVERIFY(LYTest::waitFor([&] { return !m_dm->awaitsFirstGiftList(); }));
        m_room.chat->push(LYFakeDouyuServer::giftMessage("2", "乙", "77", "1")
                          + LYFakeDouyuServer::giftMessage("2", "乙", "55", "1"));
        QVERIFY(LYTest::waitFor([&] { return records().size() >= 2; }));
        QVERIFY(!m_dm->isHoldingRecords());
        QCOMPARE(recordData(records().at(0).text).value("giftName").toString(), QStringLiteral("77"));
        QCOMPARE(recordData(records().at(1).text).value("giftName").toString(), QStringLiteral("火箭"));
    }

    // The host's thread is busy while the chat brings 2,000 lines, a gift
    // that waits for the list and a chat after it; then the session ends.
    // Whatever of it goes out goes out in order, before the end's lines:
    // here all of it.
    void anEndingSessionLetsOutWhatCameFirst_data()
    {
        LYTest::LYEndingSession::addEnds();
        QTest::newRow("the receiver's own restart") << LYTest::LYEndingSession::End::OwnRestart;
    }
    void anEndingSessionLetsOutWhatCameFirst()
    {
        using Ending = LYTest::LYEndingSession;
        QFETCH(Ending::End, end);
        QVERIFY(open(20000));
        m_room.http->setDefaultAnswer(LYHttpAnswer::stall());
        newReceiver();
        QVERIFY(startInRoom());
        QVERIFY(m_dm->awaitsFirstGiftList());
        // The start's own lines are out first.
        QVERIFY(LYTest::waitFor([&] { return m_dm->queuedRecords() == 0; }));
        m_lines.clear();
        QByteArray chat = Ending::chats(Ending::kLines, [](int, const QString &message) {
            return LYFakeDouyuServer::chatMessage("1", "甲", message);
        });
        chat += LYFakeDouyuServer::giftMessage("2", "乙", "55", "3")
                + LYFakeDouyuServer::chatMessage("1", "甲", Ending::afterTheGift());
        // The server's error restarts the chat.
        if (end == Ending::End::OwnRestart)
            chat += LYFakeDouyuServer::errorMessage();
        m_room.chat->push(chat);
        const QString wrong = Ending::endWhileBusy(*m_dm, m_lines, end, kSite + QStringLiteral("/4321"));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A flood while the gift waits: past the bound the wait gives up long
    // before its time, every record still goes out in order, and the
    // records go out over several turns of the event loop, not in one.
    void aFloodEndsTheWaitAndGoesOutInSteps()
    {
        const int kLines = Rara::LYHostQueue::kMaxQueued + 2000;
        const int kWaitMs = 60000;
        const int kSlotUs = 100;
        m_hostSlotUs = kSlotUs;
        QVERIFY(open(kWaitMs));
        m_room.http->setDefaultAnswer(LYHttpAnswer::stall());
        newReceiver();
        QVERIFY(startInRoom());
        QVERIFY(m_dm->awaitsFirstGiftList());
        QTimer turns;
        turns.setInterval(0);
        connect(&turns, &QTimer::timeout, this, [this] { ++m_turns; });
        turns.start();
        QByteArray flood = LYFakeDouyuServer::giftMessage("2", "乙", "55", "3");
        for (int i = 0; i < kLines; ++i)
            flood += LYFakeDouyuServer::chatMessage("1", "甲", QStringLiteral("line %1").arg(i));
        const qint64 pushedAt = m_clock.elapsed();
        m_room.chat->push(flood);
        QVERIFY(LYTest::waitFor([&] { return records().size() >= kLines + 1; }, kWaitMs / 2));

        const QVector<Line> got = records();
        QCOMPARE(got.size(), kLines + 1);
        QCOMPARE(got.at(0).kind, int(DanMuGift));
        QCOMPARE(recordData(got.at(0).text).value("giftName").toString(), QStringLiteral("55"));
        for (int i = 0; i < kLines; ++i)
            QCOMPARE(recordData(got.at(i + 1).text).value("message").toString(), QStringLiteral("line %1").arg(i));
        // Each record costs the host at least kSlotUs, so a step of about
        // kStepMs holds a bounded number of them, however fast the machine;
        // a turn of the loop may run a step it was asked for and one of its
        // own timer.
        const int perStep = Rara::LYHostQueue::kStepMs * 1000 / kSlotUs + 1;
        QMap<int, int> perTurn;
        for (const Line &line : got)
            ++perTurn[line.turn];
        int most = 0;
        for (int n : perTurn)
            most = qMax(most, n);
        QVERIFY2(most <= 3 * perStep, qPrintable(QStringLiteral("%1 records went out in one turn").arg(most)));
        QVERIFY(!m_dm->awaitsFirstGiftList());
        qInfo("flood of %d lines: the gift went out %lld ms after it came, the last line %lld ms after, over %d turns",
              kLines, got.at(0).atMs - pushedAt, got.last().atMs - pushedAt, got.last().turn - got.at(0).turn + 1);
        qInfo("at most %d records in one turn", most);
    }

    // The wait is read within 0 and its maximum, whatever the setting says.
    void theWaitSettingIsBounded_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("negative") << -5 << 0;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("ordinary") << 2500 << 2500;
        QTest::newRow("past the maximum") << Rara::LYHostQueue::kMaxFirstWaitMs + 1
                                          << Rara::LYHostQueue::kMaxFirstWaitMs;
    }
    void theWaitSettingIsBounded()
    {
        QFETCH(int, setting);
        QFETCH(int, waitMs);
        QVERIFY(open(setting));
        QCOMPARE(Rara::LYHostQueue::firstWaitSetting(), waitMs);
    }
};

LY_TEST_MAIN_CORE(TestLYGiftWait)
#include "tst_LYGiftWait.moc"
