#include "DouyuDM.h"
#include "LYDanMuRecord.h"
#include "LYDouyuRoom.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QThread>

#include <memory>

using LYTest::LYFakeDouyuServer;
using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;
using Rara::DouyuDM;

namespace {

const QString kSite = LYTest::LYDouyuRoom::site();
const QByteArray kGiftList = R"({"code":0,"data":{"55":{"name":"火箭","price":200,"iconUrl":""}}})";
// The bound on a gift's wait in these tests.
const int kWaitMs = 1500;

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
};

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
    int indexOfKind(int kind) const
    {
        for (int i = 0; i < m_lines.size(); ++i)
            if (m_lines.at(i).kind == kind)
                return i;
        return -1;
    }

private slots:
    void init()
    {
        m_lines.clear();
        QVERIFY(m_room.open({{QStringLiteral("giftlist.firstWaitMs"), kWaitMs}}));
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
        QTest::addColumn<QString>("name");  // of the gift record
        QTest::addColumn<QString>("price"); // of 3 gifts
        QTest::addColumn<int>("minOutMs");  // the gift goes out no sooner after it came
        QTest::addColumn<int>("maxOutMs");  // nor later
        QTest::newRow("the list comes 0.5 s after the gift: named and priced")
            << Service::AnswersLate << Then::Waits << QStringLiteral("火箭") << QStringLiteral("6") << 400 << kWaitMs;
        QTest::newRow("the list stalls: the default entry once the wait ends")
            << Service::Stalls << Then::Waits << QStringLiteral("55") << QStringLiteral("0") << kWaitMs - 100
            << kWaitMs + 2000;
        QTest::newRow("the list fails: the default entry at once")
            << Service::Fails << Then::Waits << QStringLiteral("55") << QStringLiteral("0") << 0 << kWaitMs - 500;
        QTest::newRow("a stop during the wait: out before the stop's lines")
            << Service::Stalls << Then::Stops << QStringLiteral("55") << QStringLiteral("0") << 0 << kWaitMs - 500;
        QTest::newRow("a delete during the wait: out before the receiver goes")
            << Service::Stalls << Then::Deletes << QStringLiteral("55") << QStringLiteral("0") << 0 << kWaitMs - 500;
        // Not a first session: the cache file serves at once.
        QTest::newRow("the list stalls beside a cache file: named from it at once")
            << Service::StallsBesideACache << Then::Waits << QStringLiteral("旧火箭") << QStringLiteral("3") << 0
            << kWaitMs - 500;
    }
    void firstGiftWaitsForTheList()
    {
        QFETCH(Service, service);
        QFETCH(Then, then);
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(int, minOutMs);
        QFETCH(int, maxOutMs);
        // Released once the gift has been pushed.
        QSemaphore pushed;
        QSemaphore *released = &pushed;
        switch (service) {
        case Service::AnswersLate:
            m_room.http->setHandler([released](const LYTest::LYHttpRequest &) {
                released->tryAcquire(1, 30000);
                QThread::msleep(500);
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
            m_room.http->setDefaultAnswer(LYHttpAnswer::make(500, "busy"));
            break;
        }

        m_clock.start();
        m_dm.reset(new DouyuDM);
        connect(m_dm.get(), &DouyuDM::receiveMsg, this,
                [this](QString text, int kind) { m_lines.append({text, kind, m_clock.elapsed()}); });
        m_dm->startDanMu(kSite + QStringLiteral("/4321"));
        QVERIFY(m_room.chat->waitForRequests(QStringLiteral("joingroup")));
        if (service == Service::AnswersLate || service == Service::Stalls)
            QVERIFY(m_dm->awaitsFirstGiftList());
        const qint64 pushedAt = m_clock.elapsed();
        m_room.chat->push(LYFakeDouyuServer::giftMessage("2", "乙", "55", "3")
                          + LYFakeDouyuServer::chatMessage("1", "甲", "after the gift"));
        pushed.release();

        QElapsedTimer ending;
        if (then != Then::Waits) {
            // The gift and the chat have been read and wait for the list.
            QVERIFY(LYTest::waitFor([&] { return m_dm->isHoldingRecords(); }));
            QVERIFY(records().isEmpty());
            ending.start();
            if (then == Then::Stops)
                m_dm->stopDanMu();
            else
                m_dm.reset();
            QVERIFY2(ending.elapsed() < 500, qPrintable(QString::number(ending.elapsed())));
        }
        QVERIFY(LYTest::waitFor([&] { return records().size() >= 2; }, 30000));

        const QVector<Line> got = records();
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0).kind, int(DanMuGift));
        const QJsonObject gift = recordData(got.at(0).text);
        QCOMPARE(gift.value("giftName").toString(), name);
        QCOMPARE(gift.value("giftPrice").toString(), price);
        QCOMPARE(got.at(1).kind, int(DanMuBarrage));
        QCOMPARE(recordData(got.at(1).text).value("message").toString(), QStringLiteral("after the gift"));
        const qint64 outMs = got.at(0).atMs - pushedAt;
        QVERIFY2(outMs >= minOutMs && outMs <= maxOutMs, qPrintable(QString::number(outMs)));
        if (then == Then::Stops)
            QVERIFY(indexOfKind(DanMuBarrage) < indexOf(LYDanMuStatusText::prepareLeave()));
        qInfo("first gift: came at %lld ms, went out at %lld ms (%lld ms later), named \"%s\", priced \"%s\"",
              pushedAt, got.at(0).atMs, outMs, qPrintable(gift.value("giftName").toString()),
              qPrintable(gift.value("giftPrice").toString()));
        if (m_dm) {
            ending.start();
            m_dm.reset();
            QVERIFY2(ending.elapsed() < 500, qPrintable(QString::number(ending.elapsed())));
        }
    }

    // Once the first fetch has ended the wait is over: a gift the table
    // lacks goes out with the default entry at once.
    void giftsAfterTheFirstListWaitNoMore()
    {
        m_room.http->setDefaultAnswer(LYHttpAnswer::make(200, kGiftList, "application/json"));
        m_dm.reset(new DouyuDM);
        connect(m_dm.get(), &DouyuDM::receiveMsg, this,
                [this](QString text, int kind) { m_lines.append({text, kind, 0}); });
        m_dm->startDanMu(kSite + QStringLiteral("/4321"));
        QVERIFY(m_room.chat->waitForRequests(QStringLiteral("joingroup")));
        QVERIFY(LYTest::waitFor([&] { return !m_dm->awaitsFirstGiftList(); }));
        m_room.chat->push(LYFakeDouyuServer::giftMessage("2", "乙", "77", "1")
                          + LYFakeDouyuServer::giftMessage("2", "乙", "55", "1"));
        QVERIFY(LYTest::waitFor([&] { return records().size() >= 2; }));
        QVERIFY(!m_dm->isHoldingRecords());
        QCOMPARE(recordData(records().at(0).text).value("giftName").toString(), QStringLiteral("77"));
        QCOMPARE(recordData(records().at(1).text).value("giftName").toString(), QStringLiteral("火箭"));
    }
};

LY_TEST_MAIN_CORE(TestLYGiftWait)
#include "tst_LYGiftWait.moc"
