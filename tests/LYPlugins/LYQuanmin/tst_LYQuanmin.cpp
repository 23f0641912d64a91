// The plug-in as the host sees it, through the stand-in host, against the
// fake web hosts, gift list and chat server.
#include "LYChannelDriver.h"
#include "LYFakeHttpServer.h"
#include "LYFakeQuanminServer.h"
#include "LYFakeQuanminWeb.h"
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
#include <QWebEnginePage>
#include <QWebEngineView>

using LYTest::LYFakeHttpServer;
using LYTest::LYFakeQuanminServer;
using LYTest::LYFakeQuanminWeb;
using LYTest::LYHostCall;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;
using LYTest::LYStandInHost;

namespace {

// Drives the Quanmin plug-in through the calls a host makes and checks what comes back: status
// lines, chat and gift records, room figures, live-start data and the requests its web side sends.
// Each test gets new fake servers and a plug-in interface pointed at them, so a result is read in
// two places: what the host heard and what the fakes received. Chat, figures and startLive answer
// later, so their tests wait with a timeout. The login and channel dialogs run inside the call
// that opens them, so their helpers are set up beforehand and the checks follow at once.
const QString kRoom = QStringLiteral("https://www.quanmin.tv/8888");
// One text serves as input and as expectation: startLive and the channel dialog are given it, and
// the login test must get it back in the record.
const QString kCookie = LYFakeQuanminWeb::cookieText();

using LYTest::loginDialogExists;

using Action = LYTest::LYChannelAction;

} // namespace

class TestLYQuanmin : public LYTest::LYPluginTest
{
    Q_OBJECT

    LYFakeQuanminWeb *web = nullptr;
    // The three fakes are owned through plain pointers, made in init() and deleted in cleanup().
    // Qt Test runs that pair around each data row, so request counts, logins and changed answers
    // do not carry over to the next row.
    LYFakeHttpServer *gifts = nullptr;
    LYFakeQuanminServer *chat = nullptr;


private slots:
    void initTestCase()
    {
        // Loaded once for the whole run; the interface is started anew by init(). When this check
        // fails Qt Test runs none of the tests, and the loader's own error text is what gets
        // printed.
        QVERIFY2(host.load(QStringLiteral(LY_QUANMIN_PLUGIN)), qPrintable(host.errorString()));
    }

    void init()
    {
        web = new LYFakeQuanminWeb;
        QVERIFY(web->listen());
        gifts = new LYFakeHttpServer;
        QVERIFY(gifts->listen());
        // The one gift on the list is 小心心 with price 100; the gift pushed in chatEndToEnd bears
        // the same name.
        gifts->setDefaultAnswer(LYHttpAnswer::make(
            200, R"({"code":0,"data":{"101":{"name":"小心心","price":100,"iconUrl":"https://icon.test/101.png"}}})",
            "application/json"));
        chat = new LYFakeQuanminServer;
        QVERIFY(chat->listen());
        // The addresses contain the ports the fakes listen on, so this has to come after the
        // listen() calls.
        QVERIFY(startInterface({{QStringLiteral("quanmin.web"), web->webOrigin()},
                                {QStringLiteral("quanmin.mobile"), web->mobileOrigin()},
                                {QStringLiteral("quanmin.chat"), QStringLiteral("tcp://127.0.0.1:%1").arg(chat->port())},
                                {QStringLiteral("quanmin.portrait"), QStringLiteral("https://portrait.test")},
                                {QStringLiteral("giftlist.api"), gifts->urlText(QString())}},
                               // Long beside a loaded machine's pause, which would
                               // recycle a connection while a push is on its way.
                               {{QStringLiteral("quanmin.watchdogMs"), 2000}}));
    }

    void cleanup()
    {
        // The interface stops while its servers still exist; deleting them first would have a
        // running plug-in lose its connections in the middle of shutting down.
        stopInterface();
        delete chat;
        chat = nullptr;
        delete gifts;
        gifts = nullptr;
        delete web;
        web = nullptr;
    }

    void platformValues()
    {
        // The helper returns a description of what differs, so an empty text is a pass and
        // anything else becomes the failure message.
        const QString difference = LYTest::platformValuesDifference(
            iface, QStringLiteral("quanmin"), QStringLiteral("全民"), QStringLiteral("icon_LiveQuanmin.png"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The plug-in brings its addresses' defaults.
    void addressDefaultsComeWithThePlugin()
    {
        const QString difference = LYTest::addressDefaultsDifference({{"quanmin.web", "https://www.quanmin.tv"},
                                                                      {"quanmin.mobile", ""},
                                                                      {"quanmin.chat", ""},
                                                                      {"quanmin.avatar", ""},
                                                                      {"quanmin.portrait", ""}});
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The chat through the host: status lines and records on the host's
    // thread with the room; a quiet server is left without a word and the
    // chat goes on over a new connection; stopping says goodbye.
    void chatEndToEnd()
    {
        iface->startDanMu(kRoom);
        QVERIFY(chat->waitForLogins(1, 30000));
        // The chat login must carry the uid the fake web holds for the room, as decimal text.
        QCOMPARE(chat->logins().at(0).rid, QString::number(LYFakeQuanminWeb::kRoomUid));
        // The third status line is the one for the joined room. Together with the gift table below
        // it marks the point from which a pushed gift can be checked.
        QTRY_COMPARE_WITH_TIMEOUT(host.statusLines().size(), 3, 30000);
        QVERIFY(appData->waitForGiftTable(QStringLiteral("quanmingGiftJson.json")));

        // Two messages are joined into one push, and two records must come out of it in the same
        // order: the chat as kind 4, the gift as kind 9.
        chat->push(LYFakeQuanminServer::chatMessage(5, QStringLiteral("观众"), QStringLiteral("hello"))
                   + LYFakeQuanminServer::giftMessage(1, QStringLiteral("6"), QStringLiteral("送礼人"),
                                                      QStringLiteral("小心心"), 2));
        QTRY_COMPARE_WITH_TIMEOUT(host.records().size(), 2, 30000);
        QCOMPARE(host.records().at(0).kind, 4);
        QCOMPARE(host.records().at(1).kind, 9);
        // The price sits in the record's nested "data" object and is compared as text. It must
        // read "2", not the 100 that stands in the gift list.
        QCOMPARE(field(LYResolveJson::instance()->getObject(host.records().at(1).text, QStringLiteral("data")),
                       QStringLiteral("giftPrice")),
                 QStringLiteral("2"));

        // Quiet for a watchdog period: a new connection, no status line.
        QVERIFY(chat->waitForLogins(2, 30000));
        // Pushed after the second login, so the record shows that the new connection is really
        // being read and not merely open.
        chat->push(LYFakeQuanminServer::chatMessage(7, QStringLiteral("观众"), QStringLiteral("again")));
        QTRY_COMPARE_WITH_TIMEOUT(host.records().size(), 3, 30000);
        // Still the three lines from the start: reconnecting added none.
        QCOMPARE(host.statusLines().size(), 3);

        iface->stopDanMu();
        // The three lines of the start plus two for leaving make five.
        QTRY_COMPARE_WITH_TIMEOUT(host.statusLines().size(), 5, 30000);
        const QStringList expected{QStringLiteral("[Deveruv]准备连接弹幕~"), QStringLiteral("[Deveruv]准备连接服务器~"),
                                   QStringLiteral("[Deveruv]房间连接成功!准备开始同步弹幕~"),
                                   QStringLiteral("[Deveruv]准备退出服务器~"), QStringLiteral("[Deveruv]退出服务器成功~")};
        QCOMPARE(host.statusLines(), expected);
        for (const LYHostCall &c : host.calls(QStringLiteral("recvDanMu"))) {
            QVERIFY(c.onHostThread);
            QCOMPARE(c.room, kRoom);
        }
    }

    // Records go out with the room last asked for, also by the room figures.
    void roomFiguresAndTheirRoom()
    {
        iface->startDanMu(kRoom);
        QVERIFY(chat->waitForLogins(1, 30000));
        // Same page with a different query, so the text alone tells which request a record was
        // labelled with.
        const QString other = QStringLiteral("https://www.quanmin.tv/8888?from=figures");
        iface->getRoomInfo(other);
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvRoomInfo")).size(), 1, 30000);
        const LYHostCall figures = host.calls(QStringLiteral("recvRoomInfo")).at(0);
        QCOMPARE(figures.room, other);
        // Compared as parsed objects, so the order of keys is free, but the values have to be
        // strings: 1024 as a number would fail.
        QCOMPARE(QJsonDocument::fromJson(figures.text.toUtf8()).object(),
                 (QJsonObject{{"attention", "1024"}, {"online", "368"}, {"weight", "77"}, {"isLive", "1"}}));

        // startDanMu was not called again, so this message travels over the connection opened for
        // kRoom and still has to come out labelled with the other address.
        chat->push(LYFakeQuanminServer::chatMessage(5, QStringLiteral("观众"), QStringLiteral("hello")));
        QTRY_COMPARE_WITH_TIMEOUT(host.records().size(), 1, 30000);
        QCOMPARE(host.records().at(0).room, other);
    }

    // The login opens on the platform's page; logging in there hands one
    // live-start record to the host and the dialog closes itself.
    void loginHandsOverTheLiveData()
    {
        QString title;
        // Registered before the login is opened, because that call returns only once the dialog is
        // gone. For the same reason the second function may write to the local title by reference.
        LYTest::whenOpen(
            [](QDialog *d) {
                auto *view = d->findChild<QWebEngineView *>();
                return view && view->isVisible();
            },
            [&title](QDialog *d) {
                title = d->windowTitle();
                // After the page's load handler has opened the box.
                d->findChild<QWebEngineView *>()->page()->runJavaScript(QStringLiteral(
                    "setTimeout(function(){document.getElementById('login').click();}, 200);"));
            });
        iface->getRtmpCodeOpenLogin();
        QCOMPARE(title, text(QStringLiteral("LYQuanminLogingTiltle")));
        // No waiting here: the record must have reached the host by the time the login call
        // returns.
        QCOMPARE(host.calls(QStringLiteral("recvLiveData")).size(), 1);
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(0).text;
        QCOMPARE(field(record, QStringLiteral("cookie")), kCookie);
        QCOMPARE(field(record, QStringLiteral("rtmp")), QString::fromLatin1(LYFakeQuanminWeb::kRtmp));
        // The start of this address is the "quanmin.portrait" value set in init(), put before the
        // picture's path.
        QCOMPARE(field(record, QStringLiteral("iconUrl")), QStringLiteral("https://portrait.test/avatar/anchor.jpg"));
        QCOMPARE(web->requests(QStringLiteral("/")).size(), 1);
    }

    // The host's own start: the choice goes to the room update and back in "extra".
    void startLiveWithTheHostsChoice()
    {
        iface->startLive(kCookie, QStringLiteral("{\"roomName\": \"今晚\", \"rtmpType\": \"3\"}"));
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), 1, 30000);
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(0).text;
        const QString extra = LYResolveJson::instance()->getObject(record, QStringLiteral("extra"));
        QCOMPARE(field(extra, QStringLiteral("roomName")), QStringLiteral("今晚"));
        QCOMPARE(field(extra, QStringLiteral("rtmpType")), QStringLiteral("3"));
        const QList<LYHttpRequest> updates = web->requests(QStringLiteral("/room/update"));
        // Checked without a wait, so the room update must have been sent before the live data was
        // handed over. The count also guards at(0) below, since a failed QCOMPARE leaves the
        // function.
        QCOMPARE(updates.size(), 1);
        const QJsonObject p = QJsonDocument::fromJson(updates.at(0).body).object().value("p").toObject();
        QCOMPARE(p.value("title").toString(), QStringLiteral("今晚"));
        QCOMPARE(p.value("categoryId").toString(), QStringLiteral("3"));
    }

    // The channel dialog opens on its own: no receiver, worker or login is
    // made. Its choice is applied only when it differs on "roomName" or
    // "rtmpType" from what it loaded.
    void channelSetting_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("requested");
        QTest::newRow("close button") << Action::CloseButton << false;
        QTest::newRow("nothing changed") << Action::OkUnchanged << false;
        QTest::newRow("category changed") << Action::ChangeCategory << true;
        QTest::newRow("title changed") << Action::ChangeTitle << true;
        // A refused change still counts as requested: the update goes out and only its answer
        // differs.
        QTest::newRow("change refused") << Action::Refused << true;
    }
    void channelSetting()
    {
        QFETCH(Action, action);
        QFETCH(bool, requested);
        // The refusal is an "error" in the body of a 200 answer, so the plug-in has to read the
        // body to notice it. Other paths keep their usual answers.
        if (action == Action::Refused)
            web->setAnswer(QStringLiteral("/room/update"),
                           LYHttpAnswer::make(200, "{\"error\":\"refused\"}", "application/json"));

        // The driver must exist before the dialog opens, as openLiveChannelSetting does not return
        // until the dialog has closed.
        const LYTest::LYChannelDriver driver(action, QStringLiteral("户外"), QStringLiteral("新标题"));
        // The platform takes no choice back from the host's text.
        QString hostSetting = QStringLiteral("{\"roomName\": \"host\"}");
        // authority() leaves host and port without the scheme, so the room address handed over has
        // the form host:port/8888.
        iface->openLiveChannelSetting(
            LYTest::channelLiveData(kCookie, QUrl(web->webOrigin()).authority() + QStringLiteral("/8888")), hostSetting);
        QCOMPARE(hostSetting, QStringLiteral("{\"roomName\": \"host\"}"));

        QCOMPARE(driver.className(), QStringLiteral("QuanminLiveChannel"));
        // After a refusal the dialog stays open and the driver has to close it; in the other four
        // rows it goes away by itself.
        QCOMPARE(driver.closedByItself(), action != Action::Refused);
        const QList<LYHttpRequest> updates = web->requests(QStringLiteral("/room/update"));
        QCOMPARE(updates.size(), requested ? 1 : 0);
        if (requested) {
            // Spaces are taken out before comparing because a Cookie header may have one after
            // each semicolon, which kCookie does not.
            QCOMPARE(QString::fromUtf8(updates.at(0).header("Cookie")).remove(QLatin1Char(' ')), kCookie);
            const QJsonObject p = QJsonDocument::fromJson(updates.at(0).body).object().value("p").toObject();
            // The update carries both values, the changed one and the one left as loaded. A new
            // title goes out with the loaded category "2"; a new category goes out as "3" with the
            // loaded title. The refused row takes the category path, so it expects "3" as well.
            QCOMPARE(p.value("categoryId").toString(), action == Action::ChangeTitle ? QStringLiteral("2") : QStringLiteral("3"));
            QCOMPARE(p.value("title").toString(),
                     action == Action::ChangeTitle ? QStringLiteral("新标题") : QString::fromUtf8(LYFakeQuanminWeb::kTitle));
        }
        // Nothing was set up for it, and the host heard nothing.
        QCOMPARE(gifts->requestCount(), 0);
        QCOMPARE(chat->connectionCount(), 0);
        QVERIFY(!loginDialogExists());
        QCOMPARE(host.count(), 0);
    }
};

// Q_OBJECT is used in a .cpp here, so the .moc include below is needed for the class's meta-object
// code.
LY_WEB_TEST_MAIN(TestLYQuanmin)

#include "tst_LYQuanmin.moc"
