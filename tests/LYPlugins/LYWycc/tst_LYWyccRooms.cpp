// The CC interface object built into the test over the real receiver, its
// chat page and the loopback fakes: a start in another room while records of
// the first room wait for the host.
#include "LYFakeWyccServer.h"
#include "LYFakeWyccWeb.h"
#include "LYLiveWycc.h"
#include "LYRoomLabels.h"
#include "LYTempAppData.h"
#include "LYWebTestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using LYTest::LYFakeWyccServer;
using LYTest::LYFakeWyccWeb;
using LYTest::LYHttpAnswer;

namespace {

// What the chat page posts for a chat message.
QString chatPost(const QString &text)
{
    QJsonObject user{{QStringLiteral("130"), 42}, {QStringLiteral("197"), QStringLiteral("观众甲")}};
    QJsonObject message{{QStringLiteral("4"), text}, {QStringLiteral("7"), user}};
    QJsonObject object{{QStringLiteral("msg"), QJsonArray{message}}};
    QJsonObject post{{QStringLiteral("sid"), 515}, {QStringLiteral("command"), 32769}, {QStringLiteral("object"), object}};
    return QString::fromUtf8(QJsonDocument(post).toJson(QJsonDocument::Compact));
}

} // namespace

class tst_LYWyccRooms : public QObject
{
    Q_OBJECT

    using Live = LYTest::LYLiveAtHand<Rara::LYLiveWycc>;

    std::unique_ptr<LYTest::LYTempAppData> m_appData;
    std::unique_ptr<LYFakeWyccWeb> m_web;
    std::unique_ptr<LYFakeWyccServer> m_chat;
    LYTest::LYStandInHost m_host;
    std::unique_ptr<Live> m_live;

private slots:
    void cleanup()
    {
        m_live.reset();
        m_chat.reset();
        m_web.reset();
        m_appData.reset();
        m_host.clear();
    }

    // Records of the first room, behind a gift that waits for the first
    // gift list, or handed to the receiver by the page in the same turn of
    // the host's loop as the start (before the queue's next step), reach
    // the host with that room when it starts the chat in another one,
    // before the new start's lines, which come with the new room.
    void recordsKeepTheRoomTheyWereReadFor_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("posted in the start's turn") << false;
        QTest::newRow("behind a held gift") << true;
    }
    void recordsKeepTheRoomTheyWereReadFor()
    {
        QFETCH(bool, held);
        // Below the page's own bound on posts waiting for the host.
        const int kChats = 300;
        m_appData.reset(new LYTest::LYTempAppData);
        m_web.reset(new LYFakeWyccWeb);
        m_chat.reset(new LYFakeWyccServer);
        QVERIFY(m_web->listen());
        QVERIFY(m_chat->listen());
        m_appData->writeServices({{QStringLiteral("wycc.chat"), m_chat->url()},
                                  {QStringLiteral("wycc.login"), m_web->origin()},
                                  {QStringLiteral("wycc.web"), m_web->origin()},
                                  {QStringLiteral("giftlist.api"), m_web->origin()}},
                                 {{QStringLiteral("giftlist.firstWaitMs"), 60000}});
        if (held)
            m_web->server().setAnswer(LYFakeWyccWeb::giftListPath(), LYHttpAnswer::stall());
        m_chat->setFollowers(88);
        m_live.reset(new Live(&m_host));
        auto *dm = m_live->receiver();
        dm->setPageTimings(10, 300, 10);
        const QString roomA = m_web->url(QStringLiteral("/361433"));
        const QString roomB = m_web->url(QStringLiteral("/361434"));
        m_live->startDanMu(roomA);
        // In the room, its lines out, and the follow answer's figures (the
        // start's last) in.
        QVERIFY(LYTest::waitFor([&] {
            const QList<LYTest::LYHostCall> figures = m_host.calls(QStringLiteral("recvRoomInfo"));
            return m_chat->keyedClients() == 1 && m_host.statusLines().size() == 3 && !figures.isEmpty()
                   && QJsonDocument::fromJson(figures.last().text.toUtf8()).object().value("attention").toString()
                          == QLatin1String("88")
                   && dm->awaitsFirstGiftList() == held && dm->queuedRecords() == 0;
        }, 60000));

        const QString wrong = LYTest::startElsewhereWhileRecordsWait(
            *m_live, *dm, m_host, roomA, roomB, kChats + (held ? 1 : 0), held,
            [&] {
                if (!held) {
                    for (int i = 0; i < kChats; ++i)
                        dm->resolveDanMu(chatPost(QStringLiteral("line %1").arg(i)));
                    return;
                }
                m_chat->pushGift({QStringLiteral("乙"), 1001, 3});
                for (int i = 0; i < kChats; ++i)
                    m_chat->pushChat(42, QStringLiteral("观众甲"), QStringLiteral("line %1").arg(i));
            },
            LYDanMuStatusText::loggedIn());
        if (held)
            m_web->server().closeConnections();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
};

LY_WEB_TEST_MAIN(tst_LYWyccRooms)
#include "tst_LYWyccRooms.moc"
