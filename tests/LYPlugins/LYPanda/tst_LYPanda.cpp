#include "LYChannelDriver.h"
#include "LYFakePandaServer.h"
#include "LYFakePandaWeb.h"
#include "LYLoginPresser.h"
#include "LYModalDialogs.h"
#include "LYPlatformValues.h"
#include "LYResolveJson.h"
#include "LYServiceConfig.h"
#include "LYPluginTest.h"
#include "LYStandInHost.h"
#include "LYTempAppData.h"
#include "LYWebTestMain.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using LYTest::LYFakePandaServer;
using LYTest::LYFakePandaWeb;
using LYTest::LYHostCall;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;
using LYTest::LYStandInHost;

namespace {

// Written without blanks, because the tests strip blanks from the received Cookie header before
// comparing the whole text. The %3D inside the first value would show up as a difference if the
// cookie were decoded on its way.
const QString kCookie = QStringLiteral("I=r%3D77;SESSCYPHP=sess42;monitor_count=2;");

using LYTest::loginDialogExists;

using Action = LYTest::LYChannelAction;

} // namespace

class TestLYPanda : public LYTest::LYPluginTest
{
    Q_OBJECT

    // Made afresh for every test function.
    std::unique_ptr<LYFakePandaWeb> web;
    std::unique_ptr<LYFakePandaServer> chat;

private slots:
    // The plug-in is loaded once for the whole run. A failure here makes Qt Test skip the test
    // functions, so none runs without a loaded plug-in.
    void initTestCase() { QVERIFY2(host.load(QStringLiteral(LY_PANDA_PLUGIN)), qPrintable(host.errorString())); }

    // Qt Test runs this before each data row too, so the five rows of channelSetting() each count
    // requests from zero.
    void init()
    {
        web.reset(new LYFakePandaWeb);
        chat.reset(new LYFakePandaServer);
        QVERIFY(web->listen());
        QVERIFY(chat->listen());
        // The port is known only once the chat server listens, so this follows both listen()
        // calls.
        web->setChatServer(chat->port());
        // One fake plays every host.
        QList<QPair<QString, QString>> addresses;
        // Gives "panda.web", "panda.chatinfo", "panda.mobile" and "panda.site" the same origin;
        // the fake tells requests apart by path.
        for (const char *role : {"web", "chatinfo", "mobile", "site"})
            addresses.append({QStringLiteral("panda.") + QLatin1String(role), web->origin()});
        QVERIFY(startInterface(addresses));
    }

    // Teardown sits here and not at the end of the tests, because a failed check returns from the
    // test function early.
    void cleanup()
    {
        // The interface goes first, while the servers it may still be talking to are alive.
        stopInterface();
        chat.reset();
        web.reset();
    }

    // The platform's names, and its images by the host's naming scheme.
    void platformValues()
    {
        // An empty text means that everything matched; otherwise it serves as the failure message.
        const QString difference = LYTest::platformValuesDifference(
            iface, QStringLiteral("panda"), QStringLiteral("熊猫"), QStringLiteral("icon_LivePanda.png"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY(Rara::LYServiceConfig::isKnownAddress(QStringLiteral("panda.chatinfo")));
    }

    // Chat and gifts reach the host on its thread with the room last given
    // to the chat or the room figures.
    void chatReachesTheHost()
    {
        iface->startDanMu(web->roomAddress());
        QVERIFY(chat->waitForLogins(1, 30000));
        // The query makes this address differ from the one given to startDanMu(), so the room
        // recorded with each later call shows which of the two was in force.
        const QString figuresRoom = web->origin() + QStringLiteral("/371037?from=figures");
        iface->getRoomInfo(figuresRoom);
        // Waiting here puts the figures' room in force before anything is pushed; the gift's room
        // checked below depends on that order.
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvRoomInfo")).size(), 1, 30000);
        // Both messages go out in a single push, so the receiver has to split them into two calls.
        chat->push(LYFakePandaServer::chatMessage(7, QStringLiteral("观众"), QStringLiteral("你好"))
                   + LYFakePandaServer::giftMessage(8, QStringLiteral("土豪"), QStringLiteral("火箭"), 1000, 3));
        // Five calls are three status lines from the start, then the chat at index 3 and the gift
        // at index 4.
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvDanMu")).size(), 5, 30000);
        const QList<LYHostCall> calls = host.calls(QStringLiteral("recvDanMu"));
        QCOMPARE(calls.at(3).kind, 4);
        QCOMPARE(field(LYResolveJson::instance()->getObject(calls.at(3).text, QStringLiteral("data")),
                       QStringLiteral("message")),
                 QStringLiteral("你好"));
        QCOMPARE(calls.at(4).kind, 9);
        for (const LYHostCall &c : calls)
            QVERIFY(c.onHostThread);
        QCOMPARE(calls.at(0).room, web->roomAddress());
        QCOMPARE(calls.at(4).room, figuresRoom);
        const LYHostCall figures = host.calls(QStringLiteral("recvRoomInfo")).at(0);
        QCOMPARE(figures.room, figuresRoom);
        QCOMPARE(field(figures.text, QStringLiteral("online")), QStringLiteral("368"));
        // Unlike the chat calls, the room figures arrive on a thread other than the host's.
        QVERIFY(!figures.onHostThread);

        iface->stopDanMu();
        // Skips the three status lines of the start, leaving the two of the stop.
        QCOMPARE(host.statusLines().mid(3), (QStringList{QStringLiteral("[Deveruv]准备退出服务器~"),
                                                    QStringLiteral("[Deveruv]退出服务器成功~")}));
        QVERIFY(chat->waitForClosed(0));
    }

    // Stopping first still sets everything up; the receiver says it leaves.
    void stopFirstSetsUp()
    {
        iface->stopDanMu();
        QVERIFY(loginDialogExists());
        QCOMPARE(host.statusLines(), (QStringList{QStringLiteral("[Deveruv]准备退出服务器~"),
                                             QStringLiteral("[Deveruv]退出服务器成功~")}));
        QCOMPARE(chat->connectionCount(), 0);
    }

    void startLiveWithAKeptCookie()
    {
        iface->startLive(kCookie, QStringLiteral("{\"roomName\":\"t\",\"rtmpType\":\"lol\"}"));
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), 1, 30000);
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(0).text;
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
        // whole list also catches a key too many.
        QCOMPARE(QJsonDocument::fromJson(record.toUtf8()).object().keys(),
                 (QStringList{"code", "cookie", "iconUrl", "roomUrl", "rtmp", "uname"}));
        QCOMPARE(field(record, QStringLiteral("code")), QString::fromLatin1(LYFakePandaWeb::kRoomKey));
        QCOMPARE(field(record, QStringLiteral("cookie")), kCookie);
        // value(0) gives a default request when none came, so the comparison fails where at(0)
        // would assert.
        QCOMPARE(QString::fromUtf8(web->requests(QStringLiteral("/live_status_set")).value(0).header("Cookie"))
                     .remove(QLatin1Char(' ')),
                 kCookie);
    }

    // Each opening of the login ends in one live-data record, after which
    // the dialog closes itself.
    void loginGivesOneRecordPerOpening()
    {
        for (int opening = 1; opening <= 2; ++opening) {
            // Presses "log in" while the login page shows it (a page still
            // loading, or the last opening's empty one, has no such button);
            // gives up after a minute, closing the dialog.
            LYTest::LYLoginPresser presser(QStringLiteral("log-in"), 60000);
            iface->getRtmpCodeOpenLogin();
            // The host's record of calls is not cleared between openings, so the expected total
            // equals the opening's number: 1, then 2.
            QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), opening, 30000);
            QCOMPARE(web->requests(QStringLiteral("/live_status_set")).size(), opening);
        }
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(1).text;
        QVERIFY(field(record, QStringLiteral("cookie")).contains(QLatin1String("SESSCYPHP=sess42;")));
        QCOMPARE(field(record, QStringLiteral("roomUrl")), web->roomAddress());
    }

    // The channel dialog opens on its own: nothing else is made. Its choice
    // is applied only when it differs in title or category.
    void channelSetting_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("posts");
        // The number is how many /live_set requests are expected. A refused change still counts 1,
        // since the request is sent before the refusal comes back.
        QTest::newRow("close button") << Action::CloseButton << 0;
        QTest::newRow("nothing changed") << Action::OkUnchanged << 0;
        QTest::newRow("category changed") << Action::ChangeCategory << 1;
        QTest::newRow("title changed") << Action::ChangeTitle << 1;
        QTest::newRow("change refused") << Action::Refused << 1;
    }
    void channelSetting()
    {
        QFETCH(Action, action);
        QFETCH(int, posts);
        // The errno stays 0 here and only errmsg differs, so the dialog must read the message to
        // notice the refusal and stay open.
        if (action == Action::Refused)
            web->setLiveSetAnswer(R"({"errno":0,"errmsg":"failed"})");
        // The driver has to exist before the dialog opens: its results are read straight after the
        // call, without waiting.
        const LYTest::LYChannelDriver driver(action, QStringLiteral("守望先锋"), QStringLiteral("新的标题"));
        QString hostSetting = QStringLiteral("{\"roomName\": \"host\"}");
        iface->openLiveChannelSetting(LYTest::channelLiveData(kCookie), hostSetting);
        QCOMPARE(hostSetting, QStringLiteral("{\"roomName\": \"host\"}"));

        QCOMPARE(driver.className(), QStringLiteral("PandaLiveChannel"));
        QCOMPARE(driver.closedByItself(), action != Action::Refused);
        const QList<LYHttpRequest> sets = web->requests(QStringLiteral("/live_set"));
        QCOMPARE(sets.size(), posts);
        if (posts > 0) {
            QCOMPARE(QString::fromUtf8(sets.at(0).header("Cookie")).remove(QLatin1Char(' ')), kCookie);
            // The category's title has to be sent as "overwatch". The refused row takes this
            // branch too, as its driver also changes the category. The leading "&" makes sure a
            // whole parameter name is matched.
            QVERIFY(sets.at(0).body.contains(action == Action::ChangeTitle ? "&name=" : "&classification=overwatch"));
        }
        QVERIFY(!loginDialogExists());
        QCOMPARE(host.count(), 0);
    }
};

LY_WEB_TEST_MAIN(TestLYPanda)

#include "tst_LYPanda.moc"
