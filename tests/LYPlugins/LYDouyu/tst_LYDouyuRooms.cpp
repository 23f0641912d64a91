// The Douyu interface object built into the test over the real receiver and
// the loopback fakes: a start in another room while records of the first
// room wait for the host.
#include "LYDouyuRoom.h"
#include "LYHostQueue.h"
#include "LYLiveDouyu.h"
#include "LYRoomLabels.h"
#include "LYWebTestMain.h"

#include <memory>

using LYTest::LYFakeDouyuServer;
using LYTest::LYHttpAnswer;

class tst_LYDouyuRooms : public QObject
{
    Q_OBJECT

    using Live = LYTest::LYLiveAtHand<Rara::LYLiveDouyu>;

    LYTest::LYDouyuRoom m_room;
    LYTest::LYStandInHost m_host;
    std::unique_ptr<Live> m_live;

private slots:
    void cleanup()
    {
        m_live.reset();
        m_room.close();
        m_host.clear();
    }

    // Records read for the first room, waiting for the host's busy thread
    // or behind a gift that waits for the first gift list, reach the host
    // with that room when it starts the chat in another one, before the new
    // start's lines, which come with the new room.
    void recordsKeepTheRoomTheyWereReadFor_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("read while the host was busy") << false;
        QTest::newRow("behind a held gift") << true;
    }
    void recordsKeepTheRoomTheyWereReadFor()
    {
        QFETCH(bool, held);
        // Behind a held gift, fewer than the queue's bound in all: at the
        // bound the queue gives up the gift's wait and the host takes them
        // before the start elsewhere.
        const int kChats = held ? Rara::LYHostQueue::kMaxQueued - 2 : 2000;
        QVERIFY(m_room.open({{QStringLiteral("giftlist.firstWaitMs"), 60000}}));
        m_room.http->setDefaultAnswer(held ? LYHttpAnswer::stall()
                                           : LYHttpAnswer::make(200, R"({"code":0,"data":{}})", "application/json"));
        m_live.reset(new Live(&m_host));
        auto *dm = m_live->receiver();
        const QString roomA = LYTest::LYDouyuRoom::site() + QStringLiteral("/4321");
        const QString roomB = LYTest::LYDouyuRoom::site() + QStringLiteral("/5678");
        m_live->startDanMu(roomA);
        QVERIFY(m_room.chat->waitForRequests(QStringLiteral("joingroup"), 1, 30000));
        QVERIFY(LYTest::waitFor([&] { return dm->queuedRecords() == 0 && m_host.statusLines().size() == 3; }));
        if (held)
            QVERIFY(dm->awaitsFirstGiftList());
        else
            QVERIFY(LYTest::waitFor([&] { return !dm->awaitsFirstGiftList(); }));

        const QString wrong = LYTest::startElsewhereWhileRecordsWait(
            *m_live, *dm, m_host, roomA, roomB, kChats + (held ? 1 : 0), held, [&] {
                QByteArray chat;
                if (held)
                    chat += LYFakeDouyuServer::giftMessage(QStringLiteral("2"), QStringLiteral("乙"),
                                                           QStringLiteral("55"), QStringLiteral("3"));
                for (int i = 0; i < kChats; ++i)
                    chat += LYFakeDouyuServer::chatMessage(QStringLiteral("42"), QStringLiteral("观众甲"),
                                                           QStringLiteral("line %1").arg(i));
                m_room.chat->push(chat);
            });
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
};

LY_WEB_TEST_MAIN(tst_LYDouyuRooms)
#include "tst_LYDouyuRooms.moc"
