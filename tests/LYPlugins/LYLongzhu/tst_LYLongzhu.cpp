// The plug-in as the host sees it, through the stand-in host, against the
// fake Longzhu hosts and gift list.
#include "LYFakeLongzhuWeb.h"
#include "LYModalDialogs.h"
#include "LYPlatformValues.h"
#include "LYResolveJson.h"
#include "LYServiceConfig.h"
#include "LYPluginTest.h"
#include "LYStandInHost.h"
#include "LYTranslation.h"
#include "LYWebTestMain.h"

#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

using LYTest::LYFakeLongzhuWeb;
using LYTest::LYHostCall;
using LYTest::LYHttpRequest;
using LYTest::LYStandInHost;

namespace {

const QString kCookie = LYFakeLongzhuWeb::cookieText();

QJsonObject objectOf(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

QPushButton *buttonWithTip(QWidget *dialog, const QString &tip)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->toolTip() == tip)
            return b;
    return nullptr;
}

enum Answer { Choose, AsIs, Close };

// The channel dialog, once its categories are in: a category, a title and
// OK; OK as it stands; or the close button.
void answerChannelDialog(Answer answer)
{
    LYTest::whenOpen([](QDialog *d) { return d->inherits("LongzhuLiveChannel") && buttonWithTip(d, QStringLiteral("英雄联盟")); },
                     [answer](QDialog *d) {
                         if (answer == Close) {
                             d->findChild<QPushButton *>(QStringLiteral("pushButton_close"))->click();
                             return;
                         }
                         if (answer == Choose) {
                             buttonWithTip(d, QStringLiteral("英雄联盟"))->click();
                             d->findChild<QLineEdit *>(QStringLiteral("lineEdit_roomName"))->setText(QStringLiteral("新标题"));
                         }
                         d->findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
                     });
}

QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

class TestLYLongzhu : public LYTest::LYPluginTest
{
    Q_OBJECT

    std::unique_ptr<LYTest::LYLongzhuHosts> web;

private slots:
    void initTestCase()
    {
        QVERIFY2(host.load(QStringLiteral(LY_LONGZHU_PLUGIN)), qPrintable(host.errorString()));
    }

    void init()
    {
        web.reset(new LYTest::LYLongzhuHosts);
        QVERIFY(web->listen());
        QVERIFY(newInterface());
    }

    void cleanup()
    {
        stopInterface();
        web.reset();
    }

    void platformValues()
    {
        const QString difference = LYTest::platformValuesDifference(
            iface, QStringLiteral("longzhu"), QStringLiteral("龙珠"), QStringLiteral("icon_LiveLongzhu.png"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The plug-in brings its addresses' defaults: the web site, and no
    // guessed host for any other role.
    void addressDefaultsComeWithThePlugin()
    {
        const QString difference = LYTest::addressDefaultsDifference(
            {{"longzhu.web", "https://www.longzhu.com"}, {"longzhu.items", ""}, {"longzhu.chat", ""},
             {"longzhu.user", ""}, {"longzhu.room", ""}, {"longzhu.anchor", ""}, {"longzhu.roomapi", ""}});
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The chat through the host: status lines and records on the host's
    // thread with the room; after the stop's two lines nothing more.
    void chatEndToEnd()
    {
        const QJsonObject viewer = LYFakeLongzhuWeb::user(4242, QStringLiteral("观众"), 12);
        web->pushChat({LYFakeLongzhuWeb::chatMessage(viewer, QStringLiteral("主播好")),
                       LYFakeLongzhuWeb::giftMessage(viewer, QStringLiteral("12"), 1),
                       LYFakeLongzhuWeb::entryMessage(QStringLiteral("vipjoin"), viewer)});
        const QString room = web->roomAddress(LYFakeLongzhuWeb::RoomIdQuery);
        iface->startDanMu(room);
        QTRY_COMPARE_WITH_TIMEOUT(host.records().size(), 4, 30000);
        QCOMPARE(host.records().at(0).kind, 4);
        QCOMPARE(host.records().at(1).kind, 9);
        QCOMPARE(field(LYResolveJson::instance()->getObject(host.records().at(1).text, QStringLiteral("data")),
                       QStringLiteral("giftPrice")),
                 QStringLiteral("500"));
        QCOMPARE(host.records().at(2).kind, 1);
        QCOMPARE(host.records().at(3).kind, 10);

        iface->stopDanMu();
        QTRY_COMPARE_WITH_TIMEOUT(host.statusLines().size(), 6, 30000);
        const QStringList expected{QStringLiteral("[Deveruv]准备连接弹幕~"), QStringLiteral("[Deveruv]准备连接服务器~"),
                                   QStringLiteral("[Deveruv]房间连接成功!准备开始同步弹幕~"),
                                   QStringLiteral("[Deveruv]房间登录成功!"), QStringLiteral("[Deveruv]准备退出服务器~"),
                                   QStringLiteral("[Deveruv]退出服务器成功~")};
        QCOMPARE(host.statusLines(), expected);
        for (const LYHostCall &c : host.calls(QStringLiteral("recvDanMu"))) {
            QVERIFY(c.onHostThread);
            QCOMPARE(c.room, room);
        }
        const int calls = host.count();
        web->pushChat(LYFakeLongzhuWeb::chatMessage(viewer, QStringLiteral("late")));
        QTest::qWait(400);
        QCOMPARE(host.count(), calls);
    }

    // Figures go out with the room last asked for, and so does the chat.
    void roomFiguresAndTheirRoom()
    {
        iface->startDanMu(web->roomAddress(LYFakeLongzhuWeb::RoomIdJson));
        QTRY_COMPARE_WITH_TIMEOUT(host.statusLines().size(), 4, 30000);
        const QString other = web->roomAddress(LYFakeLongzhuWeb::RoomIdScript);
        iface->getRoomInfo(other);
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvRoomInfo")).size(), 1, 30000);
        const LYHostCall figures = host.calls(QStringLiteral("recvRoomInfo")).at(0);
        QCOMPARE(figures.room, other);
        QCOMPARE(objectOf(figures.text),
                 (QJsonObject{{"attention", "1024"}, {"online", "368"}, {"weight", "77"}, {"isLive", "1"}}));
        web->pushChat(LYFakeLongzhuWeb::chatMessage(LYFakeLongzhuWeb::user(1, QStringLiteral("a")), QStringLiteral("x")));
        QTRY_COMPARE_WITH_TIMEOUT(host.records().size(), 1, 30000);
        QCOMPARE(host.records().at(0).room, other);
    }

    // The login: log in on the page, choose in the channel dialog the live
    // start opens; one live-start record reaches the host, the dialog closes
    // itself and the call returns.
    void loginHandsOverTheLiveData()
    {
        QString title;
        LYTest::whenOpen(
            [](QDialog *d) {
                auto *view = d->findChild<QWebEngineView *>();
                return view && view->isVisible();
            },
            [&title](QDialog *d) {
                title = d->windowTitle();
                answerChannelDialog(Choose);
                // After the page's load handler has opened the box.
                d->findChild<QWebEngineView *>()->page()->runJavaScript(QStringLiteral(
                    "setTimeout(function(){document.getElementById('login').click();}, 200);"));
            });
        iface->getRtmpCodeOpenLogin();
        QCOMPARE(title, LYTranslation::instance()->getTranlation(QStringLiteral("LYLongzhuLogingTiltle")));
        QCOMPARE(host.calls(QStringLiteral("recvLiveData")).size(), 1);
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(0).text;
        QCOMPARE(field(record, QStringLiteral("cookie")), kCookie);
        QCOMPARE(field(record, QStringLiteral("code")),
                 QStringLiteral("%1&%2").arg(LYFakeLongzhuWeb::kStreamKey, LYFakeLongzhuWeb::kStreamQuery));
        const QString extra = LYResolveJson::instance()->getObject(record, QStringLiteral("extra"));
        QCOMPARE(objectOf(extra),
                 (QJsonObject{{"roomName", "新标题"}, {"rtmpType", "21"}, {"roomId", LYFakeLongzhuWeb::kDomain}}));
    }

    // The host's own start with a title and category asks nobody.
    void startLiveWithTheHostsChoice()
    {
        iface->startLive(kCookie, QStringLiteral("{\"roomName\": \"今晚\", \"rtmpType\": \"23\"}"));
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), 1, 30000);
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(0).text;
        const QString extra = LYResolveJson::instance()->getObject(record, QStringLiteral("extra"));
        QCOMPARE(field(extra, QStringLiteral("roomName")), QStringLiteral("今晚"));
        QCOMPARE(field(extra, QStringLiteral("rtmpType")), QStringLiteral("23"));
        QVERIFY(!host.calls(QStringLiteral("recvLiveData")).at(0).onHostThread);
    }

    // The channel dialog reads the room's settings page with the live data's
    // cookie, pre-filled from the live data (its top level, else its
    // "extra"), and writes a choice into the host's text; closing leaves it.
    void channelSetting_data()
    {
        QTest::addColumn<QString>("liveData");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("pagePath");
        QTest::addColumn<QJsonObject>("result");
        const QJsonObject top{{"roomId", LYFakeLongzhuWeb::kDomain}, {"cookie", kCookie}, {"roomName", "顶层"},
                              {"rtmpType", "21"}};
        const QJsonObject record{{"cookie", kCookie},
                                 {"extra", QJsonObject{{"roomId", LYFakeLongzhuWeb::kDomain},
                                                       {"roomName", "记录"}, {"rtmpType", "22"}}}};
        const QJsonObject unchanged{{"roomName", "host"}, {"rtmpType", "9"}};
        QTest::newRow("chosen") << json(top) << int(Choose) << QByteArray("/longzhu-anchor/Play/Live")
                                << QJsonObject{{"roomName", "新标题"}, {"rtmpType", "21"}};
        QTest::newRow("top level as it stands") << json(top) << int(AsIs) << QByteArray("/longzhu-anchor/Play/Live")
                                                << QJsonObject{{"roomName", "顶层"}, {"rtmpType", "21"}};
        QTest::newRow("own record as it stands")
            << json(record) << int(AsIs) << QByteArray("/longzhu-anchor/Play/Live")
            << QJsonObject{{"roomName", "记录"}, {"rtmpType", "22"}};
        QTest::newRow("closed") << json(top) << int(Close) << QByteArray("/longzhu-anchor/Play/Live") << unchanged;
        QTest::newRow("no room id") << json({{"cookie", kCookie}}) << -1 << QByteArray("//Play/Live") << unchanged;
    }
    void channelSetting()
    {
        QFETCH(QString, liveData);
        QFETCH(int, answer);
        QFETCH(QByteArray, pagePath);
        QFETCH(QJsonObject, result);
        // A page that marks neither title nor category: the dialog keeps what it was given.
        web->anchor().setAnswer(QStringLiteral("/longzhu-anchor/Play/Live"),
                                LYTest::LYHttpAnswer::make(200, LYFakeLongzhuWeb::settingsPage(QString(), QString(), 3, false)));
        QString setting = json({{"roomName", "host"}, {"rtmpType", "9"}});
        if (answer < 0) {
            // No categories for such a page: the dialog shows the failure; close it.
            LYTest::whenOpen([](QDialog *d) { return d->inherits("LongzhuLiveChannel"); },
                             [](QDialog *d) {
                                 QTRY_VERIFY_WITH_TIMEOUT(!d->findChild<QWidget *>(QStringLiteral("label_tipMsg"))->isHidden(), 30000);
                                 d->findChild<QPushButton *>(QStringLiteral("pushButton_close"))->click();
                             });
        } else {
            answerChannelDialog(Answer(answer));
        }
        iface->openLiveChannelSetting(liveData, setting);
        QCOMPARE(web->anchor().requestCount(), 1);
        QCOMPARE(web->anchor().lastRequest().target, pagePath);
        QCOMPARE(QString::fromUtf8(web->anchor().lastRequest().header("Cookie")).remove(QLatin1Char(' ')), kCookie);
        QCOMPARE(objectOf(setting), result);
        // Nothing else was set up, and the host heard nothing.
        QCOMPARE(web->gifts().requestCount(), 0);
        QCOMPARE(host.count(), 0);
    }
};

LY_WEB_TEST_MAIN(TestLYLongzhu)

#include "tst_LYLongzhu.moc"
