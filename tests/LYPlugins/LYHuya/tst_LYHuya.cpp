/*
 * Drives the Huya plug-in from outside: the tests call its interface, fake web and chat servers
 * answer it, and the host collects the calls that come back. The library is loaded once, while
 * init() starts the fakes, sets the pages they serve and only then starts the interface with their
 * addresses; cleanup() takes this down in the opposite order. Results are judged by what the host
 * received and, for sockets and channel changes, by what the fakes saw. Chat and room figures
 * share one current room, so a later figures request changes the room on chat records.
 */
#include "LYChannelDriver.h"
#include "LYDanMuRecord.h"
#include "LYFakeHuyaServer.h"
#include "LYFakeHuyaWeb.h"
#include "LYLoginPresser.h"
#include "LYModalDialogs.h"
#include "LYPlatformValues.h"
#include "LYResolveJson.h"
#include "LYServiceConfig.h"
#include "LYPluginTest.h"
#include "LYStandInHost.h"
#include "LYTempAppData.h"
#include "LYWebTestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <memory>

using LYTest::LYFakeHuyaServer;
using LYTest::LYFakeHuyaWeb;
using LYTest::LYHostCall;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;
using LYTest::LYStandInHost;
namespace Status = LYDanMuStatusText;

namespace {

// Given to startLive and the channel dialog, expected back from the login and compared with the
// Cookie header of the change request, so it has to pass through the plug-in unaltered.
const QString kCookie = LYFakeHuyaWeb::cookieText();

// Builds a room page whose id, sid and channel are all the given number, so "0" yields a page that
// differs from a working one in nothing else. The counts carry thousands separators on purpose:
// 12,345 has to reach the host as "12345".
QByteArray roomPage(const QByteArray &id)
{
    return "<html><script>var TT_PROFILE_INFO = {\"id\":" + id + ",\"sid\":" + id
        + ",\"channel\":" + id + "};</script><div id=\"activityCount\">2,048</div>"
          " <em id=\"live-count\">12,345</em></html>";
}

using Action = LYTest::LYChannelAction;

} // namespace

// Owns the fakes for one test function or data row. As they are replaced each time, answers set by
// one test, such as an open stream or a refusal, do not reach the next.
class TestLYHuya : public LYTest::LYPluginTest
{
    Q_OBJECT

    std::unique_ptr<LYFakeHuyaWeb> web;
    // Counts clients separately for Entry and Proxy. The plug-in is given the entry address; the
    // chat test waits for a client at the proxy, and the room-zero test expects none at the entry.
    std::unique_ptr<LYFakeHuyaServer> chat;

    // The path may include a query: "/room?from=figures" is a different room text for the host but
    // is still answered with the "/room" page.
    QString roomUrl(const char *path = "/room") const { return web->web().urlText(QLatin1String(path)); }

private slots:
    void initTestCase() { QVERIFY2(host.load(QStringLiteral(LY_HUYA_PLUGIN)), qPrintable(host.errorString())); }

    void init()
    {
        web.reset(new LYFakeHuyaWeb);
        chat.reset(new LYFakeHuyaServer);
        QVERIFY(web->listen());
        QVERIFY(chat->listen());
        // The pages are set before the interface starts, so the first request already finds them.
        web->web().setAnswer(QStringLiteral("/room"), LYHttpAnswer::make(200, roomPage("123"), "text/html"));
        web->web().setAnswer(QStringLiteral("/zero"), LYHttpAnswer::make(200, roomPage("0"), "text/html"));
        // The price list behind the gift check in chatReachesTheHost: Flower costs 100 here, and
        // the push names the gift by this same name.
        web->web().setAnswer(QStringLiteral("/api/v1/platform_gift/info"),
                             LYHttpAnswer::make(200, "{\"code\":0,\"data\":{\"20206\":{\"name\":\"Flower\",\"price\":100,"
                                                     "\"iconUrl\":\"\"}}}",
                                                "application/json"));
        // The user centre has its own origin, which lets channelSetting count the requests sent
        // there apart from the page traffic.
        QVERIFY(startInterface({{QStringLiteral("huya.chat"), chat->entryUrl()},
                                {QStringLiteral("huya.web"), web->webOrigin()},
                                {QStringLiteral("huya.userinfo"), web->webOrigin()},
                                {QStringLiteral("huya.usercentre"), web->centreOrigin()},
                                {QStringLiteral("giftlist.api"), web->webOrigin()}},
                               {{QStringLiteral("huya.heartbeatMs"), 1000}}));
    }

    void cleanup()
    {
        // Stopped first, while the servers the plug-in may still be connected to are alive.
        stopInterface();
        chat.reset();
        web.reset();
    }

    void platformValues()
    {
        const QString difference = LYTest::platformValuesDifference(
            iface, QStringLiteral("huya"), QStringLiteral("虎牙"), QStringLiteral("icon_LiveHuya.png"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY(Rara::LYServiceConfig::isKnownAddress(QStringLiteral("huya.usercentre")));
    }

    // Status lines, chat, a priced gift, the entry as text then record, the
    // stop lines; the figures come with the room last given.
    void chatReachesTheHost()
    {
        iface->startDanMu(roomUrl());
        QTRY_COMPARE_WITH_TIMEOUT(chat->openClients(LYFakeHuyaServer::Proxy), 1, 60000);
        // The proxy client can be counted before the last status line is in, so the lines get a
        // wait of their own.
        QTRY_COMPARE_WITH_TIMEOUT(host.statusLines().size(), 3, 60000);
        QCOMPARE(host.statusLines(), (QStringList{Status::prepareDanMu(), Status::prepareServer(), Status::connected()}));
        // Differs from the room the chat was started with. The chat records further down must
        // carry this text, which shows that they take the room last given and not the one from
        // startDanMu.
        const QString figuresRoom = roomUrl("/room?from=figures");
        iface->getRoomInfo(figuresRoom);
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvRoomInfo")).size(), 1, 30000);
        const LYHostCall figures = host.calls(QStringLiteral("recvRoomInfo")).at(0);
        QCOMPARE(figures.room, figuresRoom);
        // The page says 12,345; the separator has to be gone by the time the figure reaches the
        // host.
        QCOMPARE(field(figures.text, QStringLiteral("online")), QStringLiteral("12345"));
        QCOMPARE(field(figures.text, QStringLiteral("isLive")), QStringLiteral("1"));

        // The expected price depends on the stored gift table, so the gift is not pushed until
        // that file is there.
        QVERIFY(appData->waitForGiftTable(QStringLiteral("huyaGiftJson.json")));
        chat->pushChat(5, QStringLiteral("观众"), QStringLiteral("你好"));
        chat->pushGift(6, QStringLiteral("土豪"), QStringLiteral("Flower"), 3);
        chat->pushEntry(QStringLiteral("贵宾"), QStringLiteral("公爵"));
        // Status lines arrive as recvDanMu calls too: 3 from the start, then 4 from three pushes,
        // because the entry produces both a text line and a record.
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvDanMu")).size(), 3 + 4, 60000);
        const QList<LYHostCall> calls = host.calls(QStringLiteral("recvDanMu")).mid(3);
        QCOMPARE(calls.at(0).kind, 4);
        QCOMPARE(field(LYResolveJson::instance()->getObject(calls.at(0).text, QStringLiteral("data")),
                       QStringLiteral("message")),
                 QStringLiteral("你好"));
        // Three Flowers at 100 make 300, and the host is expected to get "3", a hundredth of that.
        QCOMPARE(calls.at(1).kind, 9);
        QCOMPARE(field(LYResolveJson::instance()->getObject(calls.at(1).text, QStringLiteral("data")),
                       QStringLiteral("giftPrice")),
                 QStringLiteral("3"));
        // The entry's two calls must keep this order: kind 1, the text, before kind 10, the
        // record.
        QCOMPARE(calls.at(2).kind, 1);
        QCOMPARE(calls.at(3).kind, 10);
        for (const LYHostCall &c : calls) {
            QVERIFY(c.onHostThread);
            QCOMPARE(c.room, figuresRoom);
        }

        iface->stopDanMu();
        // The stop lines are waited for, as they need not be there when stopDanMu returns; 3 start
        // lines plus 2 make 5.
        QTRY_COMPARE_WITH_TIMEOUT(host.statusLines().size(), 5, 30000);
        QCOMPARE(host.statusLines().mid(3), (QStringList{Status::prepareLeave(), Status::left()}));
        QTRY_COMPARE_WITH_TIMEOUT(chat->openClients(LYFakeHuyaServer::Proxy), 0, 30000);
    }

    // Room id 0: the failure line, no socket.
    void roomZeroFails()
    {
        iface->startDanMu(roomUrl("/zero"));
        // The page itself loads normally, so the failure comes from the id 0 in it. The entry
        // count is then checked to show that it was noticed before connecting.
        QTRY_VERIFY_WITH_TIMEOUT(host.statusLines().contains(Status::connectFailed()), 60000);
        QCOMPARE(chat->connections(LYFakeHuyaServer::Entry), 0);
    }

    // A kept cookie starts the live start without the dialog; "extra" only
    // when the stream was already open.
    void startLiveWithAKeptCookie()
    {
        // Has to come before startLive, since "extra" depends on the stream being open already.
        // The login test leaves this unset and expects no "extra".
        web->setStreamOpen(true);
        iface->startLive(kCookie, QStringLiteral("{\"roomName\":\"t\",\"rtmpType\":\"1663\"}"));
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), 1, 30000);
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(0).text;
        // keys() returns the names sorted, so the expected list has to be alphabetical. It is
        // complete: one key more or less fails.
        QCOMPARE(QJsonDocument::fromJson(record.toUtf8()).object().keys(),
                 (QStringList{"code", "cookie", "extra", "iconUrl", "roomUrl", "rtmp", "uname"}));
        QCOMPARE(field(LYResolveJson::instance()->getObject(record, QStringLiteral("extra")), QStringLiteral("rtmpType")),
                 QStringLiteral("1663"));
        QCOMPARE(field(record, QStringLiteral("code")), QString::fromLatin1(LYFakeHuyaWeb::kRtmpKey));
    }

    // The headless login delivers one live-start record, then closes.
    void loginGivesOneRecord()
    {
        // Must be alive before the login opens, because the button is pressed through it; it gives
        // up after 60000 ms.
        LYTest::LYLoginPresser presser(QStringLiteral("log-in"), 60000);
        iface->getRtmpCodeOpenLogin();
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), 1, 30000);
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(0).text;
        QCOMPARE(field(record, QStringLiteral("cookie")), kCookie);
        QCOMPARE(field(record, QStringLiteral("rtmp")), QString::fromLatin1(LYFakeHuyaWeb::kRtmp));
        QVERIFY(!QJsonDocument::fromJson(record.toUtf8()).object().contains(QStringLiteral("extra")));
    }

    // The channel dialog opens on the current game; a choice is sent only
    // when it differs, and counts only with the success text.
    void channelSetting_data()
    {
        // "changes" is the number of requests expected at the user centre. A refused change still
        // counts 1, because it was sent before being turned down.
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("changes");
        QTest::newRow("close button") << Action::CloseButton << 0;
        QTest::newRow("nothing changed") << Action::OkUnchanged << 0;
        QTest::newRow("game changed") << Action::ChangeCategory << 1;
        QTest::newRow("change refused") << Action::Refused << 1;
    }
    void channelSetting()
    {
        QFETCH(Action, action);
        QFETCH(int, changes);
        // The refusal keeps status 200 and differs in the message, so a dialog that looked at the
        // status alone would wrongly close as if it had succeeded.
        if (action == Action::Refused)
            web->setChangeAnswer(R"({"status":200,"msg":"失败"})");
        // Created before the dialog call so that it can act while the dialog is open; the empty
        // title means only the game is chosen.
        const LYTest::LYChannelDriver driver(action, QStringLiteral("户外"), QString());
        QString hostSetting;
        iface->openLiveChannelSetting(LYTest::channelLiveData(kCookie), hostSetting);

        QCOMPARE(driver.className(), QStringLiteral("HuyaLiveChannel"));
        QCOMPARE(driver.closedByItself(), action != Action::Refused);
        const QList<LYHttpRequest> sent = web->centreRequests(QStringLiteral("ajaxChangeLiveInfo"));
        QCOMPARE(sent.size(), changes);
        // The whole query is compared, so the order of the parameters matters. The chosen game
        // shows as game_id=2135, while the description the room already had is sent along
        // percent-encoded.
        if (changes > 0) {
            QCOMPARE(sent.at(0).query.toLatin1(), "m=ProfileSetting&do=ajaxChangeLiveInfo&game_id=2135&live_desc="
                                                      + QUrl::toPercentEncoding(QString::fromUtf8(LYFakeHuyaWeb::kLiveDesc)));
            QCOMPARE(QString::fromUtf8(sent.at(0).header("Cookie")), kCookie);
        }
        // A channel setting must get by with the cookie it was given: no login dialog is made and
        // the host hears nothing.
        QVERIFY(!LYTest::loginDialogExists());
        QCOMPARE(host.count(), 0);
    }
};

LY_WEB_TEST_MAIN(TestLYHuya)

#include "tst_LYHuya.moc"
