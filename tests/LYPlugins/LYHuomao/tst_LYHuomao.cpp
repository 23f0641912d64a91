// The Huomao plug-in through the stand-in host: the CC chat page against the
// CC fakes, everything else against the Huomao fake.
#include "LYChannelDriver.h"
#include "LYDanMuRecord.h"
#include "LYFakeHuomaoWeb.h"
#include "LYFakeWyccServer.h"
#include "LYFakeWyccWeb.h"
#include "LYLogCapture.h"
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

using LYTest::LYFakeHuomaoWeb;
using LYTest::LYFakeWyccServer;
using LYTest::LYFakeWyccWeb;
using LYTest::LYHostCall;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;
using LYTest::LYStandInHost;
namespace Status = LYDanMuStatusText;

namespace {

const QString kIngest = QStringLiteral("rtmp://127.0.0.1:1935");

// Text that is not a JSON object gives an empty object, so a bad record fails the comparisons that
// follow instead of stopping the test here.
QJsonObject json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Chat and gift records keep their fields one level down, under "data"; a record without it gives
// an empty object and so empty strings.
QJsonObject dataOf(const LYHostCall &call)
{
    return json(call.text).value("data").toObject();
}

using Action = LYTest::LYChannelAction;

} // namespace

// The library is loaded once for the class, while the three fakes and the interface are made anew
// for each test function and each data row. Counts such as chat->connections() or host.calls() can
// therefore be compared with absolute numbers.
class TestLYHuomao : public LYTest::LYPluginTest
{
    Q_OBJECT

    std::unique_ptr<LYFakeHuomaoWeb> web;
    std::unique_ptr<LYFakeWyccWeb> ccWeb;
    // Kept apart from the CC web fake, so a test can tell a page that was merely fetched from one
    // that led to a socket.
    std::unique_ptr<LYFakeWyccServer> chat;


private slots:
    // A failure here makes Qt Test skip the test functions, so none of them runs with an unloaded
    // plug-in.
    void initTestCase() { QVERIFY2(host.load(QStringLiteral(LY_HUOMAO_PLUGIN)), qPrintable(host.errorString())); }

    void init()
    {
        // The fakes have to listen before startInterface: their addresses are read for its
        // argument list, and the plug-in may use them from then on.
        web.reset(new LYFakeHuomaoWeb);
        ccWeb.reset(new LYFakeWyccWeb);
        chat.reset(new LYFakeWyccServer);
        QVERIFY(web->listen());
        QVERIFY(ccWeb->listen());
        QVERIFY(chat->listen());
        // One CC web fake answers for the login, the room page and the gift list, while Huomao's
        // own site and API have separate origins. The heartbeat is set to 1000 ms.
        QVERIFY(startInterface({{QStringLiteral("wycc.chat"), chat->url()},
                                {QStringLiteral("wycc.login"), ccWeb->origin()},
                                {QStringLiteral("wycc.web"), ccWeb->origin()},
                                {QStringLiteral("giftlist.api"), ccWeb->origin()},
                                {QStringLiteral("huomao.web"), web->webOrigin()},
                                {QStringLiteral("huomao.api"), web->apiOrigin()},
                                {QStringLiteral("huomao.ingest"), kIngest}},
                               {{QStringLiteral("wycc.heartbeatMs"), 1000}}));
    }

    void cleanup()
    {
        // The interface stops while the fakes still exist, so nothing in the plug-in is left
        // talking to a destroyed server.
        stopInterface();
        chat.reset();
        ccWeb.reset();
        web.reset();
    }

    void platformValues()
    {
        // The helper returns the mismatch as text and an empty string when everything agrees, so
        // the text doubles as the failure message.
        const QString difference = LYTest::platformValuesDifference(iface, QStringLiteral("huomao"), QStringLiteral("火猫"),
                                                                    QStringLiteral("icon_huomao.png"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // These are the names init() overrides; the check ties them to the names the service
        // configuration accepts.
        for (const char *key : {"huomao.web", "huomao.api", "huomao.ingest"})
            QVERIFY(Rara::LYServiceConfig::isKnownAddress(QLatin1String(key)));
    }

    // Figures asked for first: one record from the channel API, with the
    // room of the query, on a worker thread.
    void figuresFromTheApi()
    {
        const QString room = web->roomAddress();
        iface->getRoomInfo(room);
        // QTRY keeps the event loop running while it polls, so the call can come in at any time
        // within 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvRoomInfo")).size(), 1, 30000);
        const LYHostCall figures = host.calls(QStringLiteral("recvRoomInfo")).at(0);
        QCOMPARE(figures.room, room);
        QVERIFY(!figures.onHostThread);
        // Numbers and the live flag are expected as strings. Comparing whole objects also fails on
        // an additional key, not just on a wrong value.
        QCOMPARE(json(figures.text), (QJsonObject{{"attention", QString::number(LYFakeHuomaoWeb::kFollowers)},
                                                  {"online", QString::number(LYFakeHuomaoWeb::kViews)},
                                                  {"weight", QString::number(LYFakeHuomaoWeb::kExperience)},
                                                  {"isLive", "1"}}));
    }

    // The CC chat page with Huomao's gift list and word: chat and gifts
    // reach the host with "huomao"; the page's viewer counts do not become
    // room figures.
    void chatReachesTheHost()
    {
        const QString room = ccWeb->url(QStringLiteral("/361433"));
        iface->startDanMu(room);
        // Pushing waits until the server has seen one 512/1 message and holds one keyed client.
        // The three status lines are compared at once afterwards, so they must have reached the
        // host by then.
        QTRY_VERIFY_WITH_TIMEOUT(chat->messagesOf(512, 1).size() == 1 && chat->keyedClients() == 1, 60000);
        QCOMPARE(host.statusLines(), (QStringList{Status::loggedIn(), Status::prepareServer(), Status::connected()}));
        // The viewer count goes out ahead of the chat and the gift. Three pushes but two records:
        // by the time both have arrived, the count has had its chance to show up as a room figure,
        // which is checked further down.
        chat->pushViewers(555);
        chat->pushChat(42, QStringLiteral("观众"), QStringLiteral("你好"));
        chat->pushGift({QStringLiteral("土豪"), 1001, 2});
        QTRY_COMPARE_WITH_TIMEOUT(host.records().size(), 2, 60000);
        const QList<LYHostCall> got = host.records();
        QCOMPARE(got[0].kind, int(DanMuBarrage));
        QCOMPARE(dataOf(got[0]).value("message").toString(), QStringLiteral("你好"));
        QCOMPARE(got[1].kind, int(DanMuGift));
        // The push carries 1001 and 2 but no gift name, so the name has to come from the gift list
        // that the plug-in fetched.
        QCOMPARE(dataOf(got[1]).value("giftName").toString(), QStringLiteral("huomao-火箭"));
        for (const LYHostCall &c : got) {
            QVERIFY(c.onHostThread);
            QCOMPARE(c.room, room);
            QCOMPARE(dataOf(c).value("platform").toString(), QStringLiteral("huomao"));
        }
        const QList<LYHttpRequest> asked = ccWeb->giftListRequests();
        // Without this check the loop below would pass on an empty list and prove nothing about
        // the platform parameter.
        QVERIFY(!asked.isEmpty());
        for (const LYHttpRequest &r : asked)
            QCOMPARE(r.queryItems().queryItemValue(QStringLiteral("platform")), QStringLiteral("huomao"));
        QVERIFY(host.calls(QStringLiteral("recvRoomInfo")).isEmpty());

        iface->stopDanMu();
        // The socket closes some time after stopDanMu returns, hence the wait. mid(3) then skips
        // the three start lines, and the comparison allows exactly two more.
        QTRY_COMPARE_WITH_TIMEOUT(chat->openClients(), 0, 30000);
        QCOMPARE(host.statusLines().mid(3), (QStringList{Status::prepareLeave(), Status::left()}));
    }

    // A Huomao room page holds no CC room data: the failure line, no socket.
    void huomaoRoomPageFails()
    {
        iface->startDanMu(web->roomAddress());
        // Other status lines may come before the failure, so the list is searched instead of
        // compared. The connection count is read once the attempt has ended.
        QTRY_VERIFY_WITH_TIMEOUT(host.statusLines().contains(Status::connectFailed()), 60000);
        QCOMPARE(chat->connections(), 0);
    }

    // A kept cookie starts without the dialog; the settings' title and
    // category come back in "extra", empty where the settings lack them.
    void startLiveWithAKeptCookie_data()
    {
        // "settings" is the text given to startLive and "extra" the object expected back, compared
        // as a whole; the second row shows that both keys are present even when the settings name
        // neither.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QJsonObject>("extra");
        QTest::newRow("both") << "{\"roomName\":\"今晚\",\"rtmpType\":\"23\"}"
                              << QJsonObject{{"roomName", QStringLiteral("今晚")}, {"rtmpType", "23"}};
        QTest::newRow("neither") << "{}" << QJsonObject{{"roomName", ""}, {"rtmpType", ""}};
    }
    void startLiveWithAKeptCookie()
    {
        QFETCH(QString, settings);
        QFETCH(QJsonObject, extra);
        iface->startLive(LYFakeHuomaoWeb::cookieText(), settings);
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), 1, 30000);
        const QJsonObject record = json(host.calls(QStringLiteral("recvLiveData")).at(0).text);
        QCOMPARE(record.value("extra").toObject(), extra);
        QCOMPARE(record.value("rtmp").toString(), kIngest + QStringLiteral("/live"));
        QCOMPARE(record.value("code").toString(), QString::fromLatin1(LYFakeHuomaoWeb::kPushKey));
        QCOMPARE(record.value("roomUrl").toString(), web->roomAddress());
    }

    // The headless login delivers one live-start record, then closes.
    void loginGivesOneRecord()
    {
        // The presser has to exist before the login opens, because it is what presses the button.
        // timedOut() afterwards tells a login that went through from one that was given up.
        LYTest::LYLoginPresser presser(QStringLiteral("log-in"));
        iface->getRtmpCodeOpenLogin();
        QVERIFY(!presser.timedOut());
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), 1, 30000);
        // The wait above ends as soon as one record is there and could not notice a second. This
        // pause gives a surplus record time to arrive before the count is taken again.
        QTest::qWait(300);
        QCOMPARE(host.calls(QStringLiteral("recvLiveData")).size(), 1);
        const QJsonObject record = json(host.calls(QStringLiteral("recvLiveData")).at(0).text);
        QCOMPARE(record.value("cookie").toString(), LYFakeHuomaoWeb::cookieText());
        QCOMPARE(record.value("rtmp").toString(), kIngest + QStringLiteral("/live"));
        QCOMPARE(record.value("uname").toString(), QString::fromUtf8(LYFakeHuomaoWeb::kNickname));
        // A login has no settings to draw on: the category comes back as "-1" here, not as the
        // empty string that a kept cookie with empty settings gives.
        QCOMPARE(record.value("extra").toObject(), (QJsonObject{{"roomName", ""}, {"rtmpType", "-1"}}));
    }

    // The channel dialog opens on the room's title and category; a choice
    // is sent only when it differs, as the two encoded posts.
    void channelSetting_data()
    {
        // "posts" counts both requests together: a changed category costs one ShumNoomName and one
        // editRoomInfo, hence 2. The failing row also expects 2, since the refusal comes only
        // after sending.
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("posts");
        QTest::newRow("close button") << Action::CloseButton << 0;
        QTest::newRow("nothing changed") << Action::OkUnchanged << 0;
        QTest::newRow("category changed") << Action::ChangeCategory << 2;
        // The form request fails.
        QTest::newRow("form request fails") << Action::Refused << 2;
    }
    void channelSetting()
    {
        QFETCH(Action, action);
        QFETCH(int, posts);
        // Set before the dialog opens, so the form post has its connection closed instead of
        // getting an answer.
        if (action == Action::Refused)
            web->setEditAnswer(LYHttpAnswer::close());
        // Has to be in place before openLiveChannelSetting, as it operates the dialog during that
        // call. The empty last argument leaves the title alone, so only the category can differ.
        const LYTest::LYChannelDriver driver(action, QStringLiteral("户外"), QString());
        QString hostSetting;
        QString log;
        {
            // The capture covers the dialog call alone, and its lines are copied out before the
            // block ends and destroys it.
            LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing);
            iface->openLiveChannelSetting(LYTest::channelLiveData(LYFakeHuomaoWeb::cookieText()), hostSetting);
            log = capture.lines().join(QLatin1Char('\n'));
        }

        QCOMPARE(driver.className(), QStringLiteral("HuomaoLiveChannel"));
        // Posted texts and the cookie by length only.
        for (const char *secret : {LYFakeHuomaoWeb::kTitle, LYFakeHuomaoWeb::kContent, LYFakeHuomaoWeb::kSession})
            QVERIFY2(!log.contains(QString::fromUtf8(secret)), secret);
        // Only a failed form post leaves the dialog open, so in that row it is the driver that has
        // to end it.
        QCOMPARE(driver.closedByItself(), action != Action::Refused);
        const QList<LYHttpRequest> named = web->webRequests(QStringLiteral("/myroom/ShumNoomName"));
        const QList<LYHttpRequest> edited = web->webRequests(QStringLiteral("/myroom/editRoomInfo"));
        // The sum alone would accept two posts of one kind; the reads of named.at(0) and
        // edited.at(0) below need one of each.
        QCOMPARE(named.size() + edited.size(), posts);
        if (posts > 0) {
            // Only the category was changed, yet the room's existing title is sent in both posts,
            // percent-encoded from UTF-8. The chosen category shows as gid=12 at the very end of
            // the form.
            const QByteArray title = QUrl::toPercentEncoding(QString::fromUtf8(LYFakeHuomaoWeb::kTitle));
            QCOMPARE(named.at(0).body, "room_name=" + title);
            QVERIFY(edited.at(0).body.contains("&channel=" + title + "&"));
            QVERIFY(edited.at(0).body.endsWith("&gid=12"));
        }
        // The dialog reports nothing back: the caller's setting text stays as it was and the host
        // receives no call.
        QVERIFY(hostSetting.isEmpty());
        QCOMPARE(host.count(), 0);
    }
};

LY_WEB_TEST_MAIN(TestLYHuomao)

#include "tst_LYHuomao.moc"
