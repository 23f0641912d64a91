#include "LYFakeBilibiliServer.h"
#include "LYFakeBilibiliWeb.h"
#include "LYChannelDriver.h"
#include "LYModalDialogs.h"
#include "LYPlatformValues.h"
#include "LYResolveJson.h"
#include "LYServiceConfig.h"
#include "LYPluginTest.h"
#include "LYStandInHost.h"
#include "LYTempAppData.h"
#include "LYTranslation.h"
#include "LYWebTestMain.h"

#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <memory>

using LYTest::LYFakeBilibiliServer;
using LYTest::LYFakeBilibiliWeb;
using LYTest::LYHostCall;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;
using LYTest::LYStandInHost;
using LYTest::loginDialogExists;

namespace {

// Picks the texts of one kind of call and keeps their order of arrival, so first() and last() can
// be relied on in time.
QStringList lines(const QList<LYHostCall> &calls, int kind)
{
    QStringList out;
    for (const LYHostCall &c : calls) {
        if (c.kind == kind)
            out << c.text;
    }
    return out;
}

using Action = LYTest::LYChannelAction;

} // namespace

class TestLYBilibili : public LYTest::LYPluginTest
{
    Q_OBJECT

    // The platform's hosts and chat server, and services.ini pointing at them.
    struct Site
    {
        // Declared first and so destroyed last: the settings outlive both servers.
        LYTest::LYTempAppData appData;
        LYFakeBilibiliWeb web;
        LYFakeBilibiliServer chat;
    };

    // Owns everything the two pointers below refer to; they are valid only from init() to
    // cleanup().
    std::unique_ptr<Site> site;
    LYFakeBilibiliWeb *web = nullptr;
    LYFakeBilibiliServer *chat = nullptr;

private slots:
    // When this check fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY2(host.load(QStringLiteral(LY_BILIBILI_PLUGIN)), qPrintable(host.errorString())); }

    // Runs before each test and each data row. The order matters: the chat server has a port to
    // announce only once it listens, and the settings must point at the fakes before the interface
    // is created.
    void init()
    {
        site.reset(new Site);
        web = &site->web;
        chat = &site->chat;
        QVERIFY(web->start(site->appData));
        QVERIFY(chat->listen());
        web->setChatServer(QStringLiteral("127.0.0.1"), QString::number(chat->port()));
        QVERIFY(newInterface());
    }

    // The interface is stopped first because it may still be talking to the servers that the reset
    // destroys.
    void cleanup()
    {
        stopInterface();
        site.reset();
    }

    void platformValues()
    {
        // An empty result means that all values match; otherwise the text says what differs and
        // becomes the failure message.
        const QString difference = LYTest::platformValuesDifference(
            iface, QStringLiteral("bilibili"), QStringLiteral("哔哩哔哩"), QStringLiteral("icon_LiveBilibili.png"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The plug-in brings its addresses' defaults.
    void addressDefaultsComeWithThePlugin()
    {
        const QString difference = LYTest::addressDefaultsDifference({{"bilibili.account", ""},
                                                                      {"bilibili.api", ""},
                                                                      {"bilibili.live", ""},
                                                                      {"bilibili.web", "https://www.bilibili.com"}});
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Stopping first still sets everything up; the receiver says it is leaving.
    void stopFirstSetsUp()
    {
        // No startDanMu() came before, so the login dialog must have been created by the stop
        // itself. It must also do so without a single request to the api or live host.
        iface->stopDanMu();
        QVERIFY(loginDialogExists());
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvDanMu")).size(), 2, 30000);
        for (const LYHostCall &c : host.calls(QStringLiteral("recvDanMu"))) {
            QCOMPARE(c.kind, 7);
            QVERIFY(c.onHostThread);
        }
        QCOMPARE(web->api().requestCount() + web->live().requestCount(), 0);
    }

    // The room's chat through the real receiver: records, entry lines and the
    // block notice reach the host on its thread, with the room it gave.
    void chatReachesTheHost()
    {
        const QString room = web->liveRoot() + QLatin1String(LYFakeBilibiliWeb::kRoomNumber);
        iface->startDanMu(room);
        // A message pushed before the receiver has joined would not reach it, so the join is
        // awaited first.
        QVERIFY(chat->waitForJoins(1, 30000));
        using S = LYFakeBilibiliServer;
        // Four messages are joined into one push, so the receiver has to split them again before
        // it can report each on its own.
        chat->push(S::message(S::danmu(7, QStringLiteral("观众"), QStringLiteral("你好"), 9))
                   + S::message(S::gift(8, QStringLiteral("送礼人"), QStringLiteral("辣条"), 1, 10, 100))
                   + S::message(S::welcomeGuard(QStringLiteral("船长"))) + S::message(S::roomBlock(QStringLiteral("坏人"))));
        // Waits for the full total before sorting by kind, so that no check below looks at a
        // half-filled list.
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvDanMu")).size(), 5 + 5, 30000);
        const QList<LYHostCall> calls = host.calls(QStringLiteral("recvDanMu"));
        for (const LYHostCall &c : calls) {
            QCOMPARE(c.room, room);
            QVERIFY(c.onHostThread);
        }
        QCOMPARE(lines(calls, 7).last(), QStringLiteral("[Deveruv]房间连接成功!准备开始同步弹幕~"));
        // value(0) gives an empty string if there is no such call, so the comparison fails instead
        // of the program aborting.
        QCOMPARE(field(lines(calls, 9).value(0), QStringLiteral("event")), QStringLiteral("GiftBarrage"));
        QCOMPARE(lines(calls, 1), QStringList{QStringLiteral("舰长船长 进入本房")});
        QCOMPARE(lines(calls, 10).size(), 1);
        QCOMPARE(lines(calls, 4).size(), 2);
        // The block notice must be the second of the two texts of kind 4, in the order the
        // messages were pushed.
        QCOMPARE(lines(calls, 4).at(1), QStringLiteral("坏人被禁言."));

        iface->stopDanMu();
        QVERIFY(chat->waitForClosed(0));
        // Read without further waiting: the leaving line must have reached the host by the time
        // the server's connection is seen closed.
        QCOMPARE(lines(host.calls(QStringLiteral("recvDanMu")), 7).last(), QStringLiteral("[Deveruv]退出服务器成功~"));
    }

    // The room figures come with the room last asked for; the live start's
    // record carries the channel setting it was given.
    void roomFiguresAndLiveStart()
    {
        // Here the room is the bare number, while the chat test gives a full address; in both
        // cases the host must get back exactly the text it passed in.
        const QString room = QString::fromLatin1(LYFakeBilibiliWeb::kRoomNumber);
        iface->getRoomInfo(room);
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvRoomInfo")).size(), 1, 30000);
        const LYHostCall figures = host.calls(QStringLiteral("recvRoomInfo")).at(0);
        QCOMPARE(figures.room, room);
        QCOMPARE(field(figures.text, QStringLiteral("attention")), QStringLiteral("1024"));
        QCOMPARE(field(figures.text, QStringLiteral("weight")), QStringLiteral("77"));

        const QString cookie = LYFakeBilibiliWeb::loginCookieText();
        iface->startLive(cookie, QStringLiteral("{\"roomName\": \"夜场\", \"rtmpType\": \"86\"}"));
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), 1, 30000);
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(0).text;
        QCOMPARE(field(record, QStringLiteral("code")), QString::fromLatin1(LYFakeBilibiliWeb::kStreamCode));
        QCOMPARE(field(record, QStringLiteral("cookie")), cookie);
        // The channel setting comes back as an object nested in the record, so it is taken out
        // first and its fields are read from the result.
        const QString extra = LYResolveJson::instance()->getObject(record, QStringLiteral("extra"));
        QCOMPARE(field(extra, QStringLiteral("roomName")), QStringLiteral("夜场"));
        QCOMPARE(field(extra, QStringLiteral("rtmpType")), QStringLiteral("86"));
    }

    void loginOpensThePlatformsPage()
    {
        QString title;
        // Registered before the call that opens the dialog, since that call returns only after the
        // dialog has closed. That is also why the title can be compared right afterwards.
        LYTest::whenOpen([](QDialog *) { return true; }, [&title](QDialog *d) {
            title = d->windowTitle();
            d->close();
        });
        iface->getRtmpCodeOpenLogin();
        QCOMPARE(title, text(QStringLiteral("LYBiliLogingTiltle")));
        // The page request may arrive after the dialog has closed, so it is waited for separately.
        QTRY_COMPARE_WITH_TIMEOUT(LYFakeBilibiliWeb::requests(web->account(), QStringLiteral("/login")).size(), 1, 60000);
    }

    // The channel dialog opens on its own: no receiver, worker or login is
    // made. Its choice is applied only when title or area differ from what
    // it loaded.
    void channelSetting_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("requested");
        QTest::newRow("close button") << Action::CloseButton << false;
        QTest::newRow("nothing changed") << Action::OkUnchanged << false;
        QTest::newRow("area changed") << Action::ChangeCategory << true;
        QTest::newRow("title changed") << Action::ChangeTitle << true;
        // The edit is still sent in this row; only the answer differs, and the dialog has to stay
        // open.
        QTest::newRow("change refused") << Action::Refused << true;
    }
    void channelSetting()
    {
        QFETCH(Action, action);
        QFETCH(bool, requested);
        // Set before the dialog opens so that the first edit request already gets the refusal.
        if (action == Action::Refused)
            web->api().setAnswer("POST", QStringLiteral("/liveact/edit_room"),
                                 LYHttpAnswer::make(200, R"({"code":1,"msg":"失败"})", "application/json"));
        const QString title = QString::fromUtf8(LYFakeBilibiliWeb::kTitle);

        // The driver has to exist before the dialog, because openLiveChannelSetting() does not
        // return until the dialog is done.
        const LYTest::LYChannelDriver driver(action, QStringLiteral("英雄联盟"), title + QStringLiteral("!"));
        // The platform takes no choice back from the host's text.
        QString hostSetting = QStringLiteral("{\"roomName\": \"host\"}");
        iface->openLiveChannelSetting(
            LYTest::channelLiveData(LYFakeBilibiliWeb::loginCookieText(), web->liveRoot() + QStringLiteral("1029")),
            hostSetting);
        QCOMPARE(hostSetting, QStringLiteral("{\"roomName\": \"host\"}"));

        QCOMPARE(driver.className(), QStringLiteral("BilibiliLiveChannel"));
        // A refused change must not close the dialog, so in that row the driver has to close it.
        QCOMPARE(driver.closedByItself(), action != Action::Refused);
        // The dialog loaded the room named by the live data's address.
        const QList<LYHttpRequest> loads = LYFakeBilibiliWeb::requests(web->api(), QStringLiteral("/room/v1/Room/get_info"));
        QCOMPARE(loads.size(), 1);
        QCOMPARE(loads.at(0).query, QStringLiteral("room_id=1029"));
        const QList<LYHttpRequest> edits = LYFakeBilibiliWeb::requests(web->api(), QStringLiteral("/liveact/edit_room"));
        QCOMPARE(edits.size(), requested ? 1 : 0);
        if (requested) {
            const QUrlQuery form(QString::fromUtf8(edits.at(0).body));
            // Both values are sent even if only one changed. A title change keeps area 33 and adds
            // "!" to the title; the other requested rows send area 86 with the title untouched.
            QCOMPARE(form.queryItemValue(QStringLiteral("area")), action == Action::ChangeTitle ? QStringLiteral("33") : QStringLiteral("86"));
            // The body is form-encoded, so the title is fully decoded before it is compared with
            // the original text.
            QCOMPARE(form.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded),
                     action == Action::ChangeTitle ? title + QStringLiteral("!") : title);
        }
        // Nothing was set up for it, and the host heard nothing.
        QVERIFY(!loginDialogExists());
        QCOMPARE(web->live().requestCount(), 0);
        QCOMPARE(host.count(), 0);
    }
};

LY_WEB_TEST_MAIN(TestLYBilibili)
#include "tst_LYBilibili.moc"
