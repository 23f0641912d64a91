// The plug-in through the stand-in host, against the fake hosts and the
// fake socket.io server.
#include "LYChannelDriver.h"
#include "LYConfig.h"
#include "LYFakeInkeServer.h"
#include "LYFakeInkeWeb.h"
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

using LYTest::LYFakeInkeServer;
using LYTest::LYFakeInkeWeb;
using LYTest::LYHostCall;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;
using LYTest::LYStandInHost;

namespace {

using LYTest::loginDialogExists;

using Action = LYTest::LYChannelAction;

} // namespace

// Loads the library once and gives each test function or data row its own fakes and interface. The
// web fake also hands out the chat server's address, so chat can be reached only by way of the
// room's web requests.
class TestLYInke : public LYTest::LYPluginTest
{
    Q_OBJECT

    // Made afresh for every test function.
    std::unique_ptr<LYFakeInkeWeb> web;
    // Speaks frames as text, which lets the tests send several at once and look for the heartbeat
    // "2::" among those received.
    std::unique_ptr<LYFakeInkeServer> chat;

private slots:
    void initTestCase() { QVERIFY2(host.load(QStringLiteral(LY_INKE_PLUGIN)), qPrintable(host.errorString())); }

    // Order matters: both fakes listen, the web fake learns the chat address, and only then does
    // the interface start with the web addresses.
    void init()
    {
        web.reset(new LYFakeInkeWeb);
        chat.reset(new LYFakeInkeServer);
        QVERIFY(web->listen());
        QVERIFY(chat->listen());
        // The interface is given no chat address of its own in the list below, so this is how the
        // plug-in can find the socket server.
        web->setChatServer(chat->address());
        // One fake plays every host; the heartbeat comes often.
        QList<QPair<QString, QString>> addresses;
        for (const char *role : {"web", "webapi", "openapi", "pay"})
            addresses.append({QStringLiteral("inke.") + QLatin1String(role), web->origin()});
        // With 200 ms the chat test sees its two heartbeats in well under a second instead of
        // waiting out a normal period.
        QVERIFY(startInterface(addresses, {{QStringLiteral("inke.heartbeatMs"), 200}}));
    }

    void cleanup()
    {
        // Goes first so that the plug-in's sockets are finished with before the servers behind
        // them are destroyed.
        stopInterface();
        chat.reset();
        web.reset();
    }

    // The platform's names and images; asking for them makes nothing.
    void platformValues()
    {
        const QString difference = LYTest::platformValuesDifference(
            iface, QStringLiteral("inke"), QStringLiteral("映客"), QStringLiteral("icon_LiveInke.png"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // Reading names and images must stay free of side effects; stopFirstSetsUp shows the
        // opposite case, where the dialog does exist.
        QVERIFY(!loginDialogExists());
        for (const char *role : {"web", "webapi", "openapi", "pay"})
            QVERIFY(Rara::LYServiceConfig::isKnownAddress(QStringLiteral("inke.") + QLatin1String(role)));
        QCOMPARE(Rara::LYServiceConfig::defaultAddress(QStringLiteral("inke.web")), QStringLiteral("https://www.inke.cn"));
        QCOMPARE(Rara::LYServiceConfig::defaultAddress(QStringLiteral("inke.openapi")), QString());
    }

    // Entries, chat, gifts and lines reach the host on its thread with the
    // room last given to the chat or the room figures; the heartbeat goes out
    // each period; after a stop's two lines nothing more.
    void chatReachesTheHost()
    {
        iface->startDanMu(web->roomAddress());
        QVERIFY(chat->waitForSockets(1));
        QTRY_COMPARE_WITH_TIMEOUT(host.statusLines().size(), 2, 30000);
        // A second room, asked for after the chat has started, so that the calls before and after
        // it can be told apart by their room.
        const QString figuresRoom = web->roomAddress(QStringLiteral("5"), QStringLiteral("figures"));
        iface->getRoomInfo(figuresRoom);
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvRoomInfo")).size(), 1, 30000);
        // Three frames with four messages: an entry, then a chat line and a gift together in one
        // array, then a plain line. This covers both the single and the array form.
        chat->send({LYFakeInkeServer::messageFrame(LYFakeInkeServer::entry(QStringLiteral("小红进入直播间"))),
                    LYFakeInkeServer::messageFrame(
                        QJsonArray{LYFakeInkeServer::chat(QStringLiteral("观众"), 3, QStringLiteral("你好")),
                                   LYFakeInkeServer::gift(QStringLiteral("土豪"), 9, QStringLiteral("火箭"), 7, 3, 300)},
                        42),
                    LYFakeInkeServer::messageFrame(LYFakeInkeServer::line(QStringLiteral("Ann"), QStringLiteral("hi")))});
        // 2 status lines, 2 calls for the entry and 1 each for chat, gift and line make 7.
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvDanMu")).size(), 7, 30000);
        const QList<LYHostCall> calls = host.calls(QStringLiteral("recvDanMu"));
        // This status line was delivered before the figures were asked for, so it still has the
        // first room; the last call, checked below, has the second.
        QCOMPARE(calls.at(0).room, web->roomAddress());
        QList<int> kinds;
        for (const LYHostCall &c : calls) {
            kinds << c.kind;
            QVERIFY(c.onHostThread);
        }
        // In order: two status lines (7, 7), the entry as text and record (1, 10), chat (4), gift
        // (9) and the plain line (1). The fixed positions used below, 5 for the gift and 6 for the
        // line, rest on this sequence.
        QCOMPARE(kinds, (QList<int>{7, 7, 1, 10, 4, 9, 1}));
        QCOMPARE(calls.at(6).text, QStringLiteral("Ann : hi"));
        QCOMPARE(calls.at(6).room, figuresRoom);
        const QJsonObject gift =
            QJsonDocument::fromJson(calls.at(5).text.toUtf8()).object().value(QStringLiteral("data")).toObject();
        QCOMPARE(gift.value(QStringLiteral("giftPrice")).toString(), QStringLiteral("9"));
        const LYHostCall figures = host.calls(QStringLiteral("recvRoomInfo")).at(0);
        QCOMPARE(figures.room, figuresRoom);
        QCOMPARE(field(figures.text, "online"), QStringLiteral("368"));
        // Unlike the chat calls above, the figures come from another thread, so the host's handler
        // for them must cope with that.
        QVERIFY(!figures.onHostThread);
        // The figures request has to use the ids of its own room address, uid 5 and id "figures",
        // and not those of the running chat.
        QCOMPARE(web->requests(QStringLiteral("/web/live_share_pc")).last().query, QStringLiteral("uid=5&id=figures"));
        // Two heartbeats are needed to show that it repeats; one alone could be a single greeting.
        QVERIFY(chat->waitForReceived(QStringLiteral("2::"), 2));

        iface->stopDanMu();
        // Compared without waiting, so both lines must have reached the host before stopDanMu
        // returns.
        QCOMPARE(host.statusLines().mid(2), (QStringList{QStringLiteral("[Deveruv]准备退出服务器~"),
                                                    QStringLiteral("[Deveruv]退出服务器成功~")}));
        QTRY_COMPARE_WITH_TIMEOUT(chat->openSockets(), 0, 30000);
        // Taken only once the socket is closed, so calls still under way are not mistaken for late
        // ones. The 500 ms pause after the late chat runs the event loop, which would deliver a
        // queued call.
        const int count = host.count();
        chat->send(LYFakeInkeServer::messageFrame(LYFakeInkeServer::chat(QStringLiteral("a"), 1, QStringLiteral("late"))));
        QTest::qWait(500);
        QCOMPARE(host.count(), count);
    }

    // Stopping first still sets everything up; the receiver says it leaves.
    void stopFirstSetsUp()
    {
        // No startDanMu came before. The login dialog is the visible sign that the whole set was
        // made, and the missing socket shows that setting up does not connect.
        iface->stopDanMu();
        QVERIFY(loginDialogExists());
        QCOMPARE(host.statusLines(), (QStringList{QStringLiteral("[Deveruv]准备退出服务器~"),
                                             QStringLiteral("[Deveruv]退出服务器成功~")}));
        QCOMPARE(chat->sockets().size(), 0);
    }

    // The host's later live start goes to the live start with the room name
    // of its channel setting.
    void startLiveWithAKeptCookie()
    {
        const QString cookie = LYFakeInkeWeb::loginCookieText();
        iface->startLive(cookie, QStringLiteral("{\"roomName\":\"今晚\",\"rtmpType\":\"\"}"));
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), 1, 30000);
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(0).text;
        QCOMPARE(field(record, "rtmp"), QString::fromLatin1(LYFakeInkeWeb::kPullUrl));
        QCOMPARE(field(LYResolveJson::instance()->getObject(record, QStringLiteral("extra")), "roomName"),
                 QStringLiteral("今晚"));
        // Only the beginning is compared, which allows the record to carry more cookie text after
        // what was passed in.
        QVERIFY(field(record, "cookie").startsWith(cookie));
        // The spaces are removed because the header may put one after each semicolon. value(0)
        // gives an empty request when none was sent, so the comparison fails cleanly instead of
        // reading past the list.
        QCOMPARE(QString::fromUtf8(web->requests(QStringLiteral("/stream/get_stream")).value(0).header("Cookie"))
                     .remove(QLatin1Char(' ')),
                 cookie);
    }

    // Each opening of the login ends in one live-data record, after which
    // the dialog closes itself.
    void loginGivesOneRecordPerOpening()
    {
        // The second round reuses the same interface, so it shows that an earlier login leaves
        // nothing behind that blocks or doubles the next. The totals grow with the counter: 1
        // record and 1 stream request, then 2 of each.
        for (int opening = 1; opening <= 2; ++opening) {
            // Presses "log in" while the page shows it; gives up after a
            // minute, closing the dialog.
            LYTest::LYLoginPresser presser(QStringLiteral("log-in"), 60000);
            iface->getRtmpCodeOpenLogin();
            QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), opening, 30000);
            QCOMPARE(web->requests(QStringLiteral("/stream/get_pull_stream")).size(), opening);
        }
        // Index 1 is the record of the second opening, the one more likely to suffer from
        // leftovers of the first.
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(1).text;
        QVERIFY(field(record, "cookie").startsWith(LYFakeInkeWeb::loginCookieText()));
        QCOMPARE(field(record, "roomUrl"), web->roomAddress());
    }

    // The title dialog opens on its own: nothing else is made. A new title
    // goes out in the main program's orientation; closing sends nothing.
    void channelSetting_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("posts");
        QTest::newRow("close button") << Action::CloseButton << 0;
        QTest::newRow("title changed") << Action::ChangeTitle << 1;
        QTest::newRow("change refused") << Action::Refused << 1;
    }
    void channelSetting()
    {
        QFETCH(Action, action);
        QFETCH(int, posts);
        // Written before the dialog opens, as the orientation is read from this file: "videoVH"
        // set to 1 must appear as "landscape" in the posted form.
        Rara::LYConfig(appData->file(QStringLiteral("Deveruv/config.ini")))
            .setConfigStr(QStringLiteral("VideoOutPutType"), QStringLiteral("videoVH"), QStringLiteral("1"));
        // The answer has error_code 0 but the message "fail", so a zero code alone must not count
        // as success.
        if (action == Action::Refused)
            web->setPullAnswers({R"({"error_code":0,"msg":"fail"})"});
        // The title is this dialog's only field.
        const LYTest::LYChannelDriver driver(action, QString(), QStringLiteral("新的标题"));
        // The space after the colon is deliberate: text that had been parsed and written again
        // would probably lose it, so equality shows that the string was left alone.
        QString hostSetting = QStringLiteral("{\"roomName\": \"host\"}");
        iface->openLiveChannelSetting(LYTest::channelLiveData(LYFakeInkeWeb::loginCookieText()), hostSetting);
        QCOMPARE(hostSetting, QStringLiteral("{\"roomName\": \"host\"}"));

        QCOMPARE(driver.className(), QStringLiteral("InkeLiveChannel"));
        QCOMPARE(driver.closedByItself(), action != Action::Refused);
        const QList<LYHttpRequest> sent = web->requests(QStringLiteral("/stream/get_pull_stream"));
        // The login uses this same path, but the web fake is new for each row, so the count covers
        // this dialog alone.
        QCOMPARE(sent.size(), posts);
        if (posts > 0) {
            QCOMPARE(QString::fromUtf8(sent.at(0).header("Cookie")).remove(QLatin1Char(' ')),
                     LYFakeInkeWeb::loginCookieText());
            // The form is compared byte for byte, empty id and gps_position included. The title's
            // four characters take three UTF-8 bytes each, which gives the twelve escapes.
            QCOMPARE(sent.at(0).body,
                     QByteArray("id=&screen_orientation=landscape&name=%E6%96%B0%E7%9A%84%E6%A0%87%E9%A2%98&gps_position="));
        }
        // Together with the zero count below, this shows that the title dialog works without the
        // login and without telling the host.
        QVERIFY(!loginDialogExists());
        QCOMPARE(host.count(), 0);
    }
};

LY_WEB_TEST_MAIN(TestLYInke)

#include "tst_LYInke.moc"
