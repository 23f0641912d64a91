#include "LYFakeBilibiliServer.h"
#include "LYFakeBilibiliWeb.h"
#include "LYChannelForm.h"
#include "LYModalDialogs.h"
#include "LYResolveJson.h"
#include "LYServiceConfig.h"
#include "LYStandInHost.h"
#include "LYTempAppData.h"
#include "LYTranslation.h"
#include "LYWebTestMain.h"

#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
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

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

QString text(const QString &key)
{
    return LYTranslation::instance()->getTranlation(key);
}

QStringList lines(const QList<LYHostCall> &calls, int kind)
{
    QStringList out;
    for (const LYHostCall &c : calls) {
        if (c.kind == kind)
            out << c.text;
    }
    return out;
}

enum Action { CloseButton, OkUnchanged, ChangeArea, ChangeTitle, Refused };

} // namespace

Q_DECLARE_METATYPE(Action)

class TestLYBilibili : public QObject
{
    Q_OBJECT

    // The platform's hosts and chat server, and services.ini pointing at them.
    struct Site
    {
        LYTest::LYTempAppData appData;
        LYFakeBilibiliWeb web;
        LYFakeBilibiliServer chat;
    };

    LYStandInHost host;
    Rara::LYBasicInterface *iface = nullptr;
    std::unique_ptr<Site> site;
    LYFakeBilibiliWeb *web = nullptr;
    LYFakeBilibiliServer *chat = nullptr;

private slots:
    void initTestCase() { QVERIFY2(host.load(QStringLiteral(LY_BILIBILI_PLUGIN)), qPrintable(host.errorString())); }

    void init()
    {
        site.reset(new Site);
        web = &site->web;
        chat = &site->chat;
        QVERIFY(web->start(site->appData));
        QVERIFY(chat->listen());
        web->setChatServer(QStringLiteral("127.0.0.1"), QString::number(chat->port()));
        iface = host.newInterface();
        QVERIFY(iface);
    }

    void cleanup()
    {
        host.deleteInterface();
        iface = nullptr;
        host.clear();
        site.reset();
    }

    void platformValues()
    {
        const QString images = QStringLiteral("./livePlatforms/bilibiliImage/");
        QCOMPARE(iface->getPlatformKey(), QStringLiteral("bilibili"));
        QCOMPARE(iface->getPlatformName(), QStringLiteral("哔哩哔哩"));
        QCOMPARE(iface->getIconPath(), images + QStringLiteral("icon_LiveBilibili.png"));
        QStringList buttons;
        for (const char *state : {"nor", "hov", "pre"})
            buttons << images + QStringLiteral("platform_bilibili_%1.png").arg(QLatin1String(state));
        QCOMPARE(iface->getButtonImages(), buttons);
    }

    // The plug-in brings its addresses' defaults.
    void addressDefaultsComeWithThePlugin()
    {
        LYTest::LYTempAppData noFile;
        const QList<QPair<const char *, const char *>> defaults{
            {"bilibili.account", ""},
            {"bilibili.api", ""},
            {"bilibili.live", ""},
            {"bilibili.web", "https://www.bilibili.com"}};
        for (const auto &d : defaults) {
            QVERIFY(Rara::LYServiceConfig::isKnownAddress(QLatin1String(d.first)));
            QCOMPARE(Rara::LYServiceConfig::address(QLatin1String(d.first)), QLatin1String(d.second));
        }
    }

    // Stopping first still sets everything up; the receiver says it is leaving.
    void stopFirstSetsUp()
    {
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
        QVERIFY(chat->waitForJoins(1, 30000));
        using S = LYFakeBilibiliServer;
        chat->push(S::message(S::danmu(7, QStringLiteral("观众"), QStringLiteral("你好"), 9))
                   + S::message(S::gift(8, QStringLiteral("送礼人"), QStringLiteral("辣条"), 1, 10, 100))
                   + S::message(S::welcomeGuard(QStringLiteral("船长"))) + S::message(S::roomBlock(QStringLiteral("坏人"))));
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvDanMu")).size(), 5 + 5, 30000);
        const QList<LYHostCall> calls = host.calls(QStringLiteral("recvDanMu"));
        for (const LYHostCall &c : calls) {
            QCOMPARE(c.room, room);
            QVERIFY(c.onHostThread);
        }
        QCOMPARE(lines(calls, 7).last(), QStringLiteral("[Deveruv]房间连接成功!准备开始同步弹幕~"));
        QCOMPARE(field(lines(calls, 9).value(0), QStringLiteral("event")), QStringLiteral("GiftBarrage"));
        QCOMPARE(lines(calls, 1), QStringList{QStringLiteral("舰长船长 进入本房")});
        QCOMPARE(lines(calls, 10).size(), 1);
        QCOMPARE(lines(calls, 4).size(), 2);
        QCOMPARE(lines(calls, 4).at(1), QStringLiteral("坏人被禁言."));

        iface->stopDanMu();
        QVERIFY(chat->waitForClosed(0));
        QCOMPARE(lines(host.calls(QStringLiteral("recvDanMu")), 7).last(), QStringLiteral("[Deveruv]退出服务器成功~"));
    }

    // The room figures come with the room last asked for; the live start's
    // record carries the channel setting it was given.
    void roomFiguresAndLiveStart()
    {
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
        const QString extra = LYResolveJson::instance()->getObject(record, QStringLiteral("extra"));
        QCOMPARE(field(extra, QStringLiteral("roomName")), QStringLiteral("夜场"));
        QCOMPARE(field(extra, QStringLiteral("rtmpType")), QStringLiteral("86"));
    }

    void loginOpensThePlatformsPage()
    {
        QString title;
        LYTest::whenOpen([](QDialog *) { return true; }, [&title](QDialog *d) {
            title = d->windowTitle();
            d->close();
        });
        iface->getRtmpCodeOpenLogin();
        QCOMPARE(title, text(QStringLiteral("LYBiliLogingTiltle")));
        QTRY_COMPARE_WITH_TIMEOUT(LYFakeBilibiliWeb::requests(web->account(), QStringLiteral("/login")).size(), 1, 60000);
    }

    // The channel dialog opens on its own: no receiver, worker or login is
    // made. Its choice is applied only when title or area differ from what
    // it loaded.
    void channelSetting_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("requested");
        QTest::newRow("close button") << CloseButton << false;
        QTest::newRow("nothing changed") << OkUnchanged << false;
        QTest::newRow("area changed") << ChangeArea << true;
        QTest::newRow("title changed") << ChangeTitle << true;
        QTest::newRow("change refused") << Refused << true;
    }
    void channelSetting()
    {
        QFETCH(Action, action);
        QFETCH(bool, requested);
        if (action == Refused)
            web->api().setAnswer("POST", QStringLiteral("/liveact/edit_room"),
                                 LYHttpAnswer::make(200, R"({"code":1,"msg":"失败"})", "application/json"));
        const QString title = QString::fromUtf8(LYFakeBilibiliWeb::kTitle);

        QString className;
        bool closedByItself = false;
        LYTest::whenModal([&](QWidget *w) {
            className = QString::fromLatin1(w->metaObject()->className());
            const LYTest::LYChannelForm form(w);
            QVERIFY(form.isComplete());
            QVERIFY(form.waitForForm());
            switch (action) {
            case CloseButton:
                QTest::mouseClick(form.close, Qt::LeftButton);
                break;
            case ChangeArea:
            case Refused:
                QTest::mouseClick(form.buttonWithTip(QStringLiteral("英雄联盟")), Qt::LeftButton);
                QTest::mouseClick(form.ok, Qt::LeftButton);
                break;
            case ChangeTitle:
                form.title->setText(title + QStringLiteral("!"));
                QTest::mouseClick(form.ok, Qt::LeftButton);
                break;
            case OkUnchanged:
                QTest::mouseClick(form.ok, Qt::LeftButton);
                break;
            }
            if (action == Refused) {
                QTRY_COMPARE_WITH_TIMEOUT(form.tip->text(), text(QStringLiteral("LYSetChannelFailed")), 30000);
                w->close();
                return;
            }
            QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 30000);
            closedByItself = true;
        });
        QString liveData;
        LYResolveJson::instance()->setString(liveData, QStringLiteral("roomUrl"), web->liveRoot() + QStringLiteral("1029"));
        LYResolveJson::instance()->setString(liveData, QStringLiteral("cookie"), LYFakeBilibiliWeb::loginCookieText());
        // The platform takes no choice back from the host's text.
        QString hostSetting = QStringLiteral("{\"roomName\": \"host\"}");
        iface->openLiveChannelSetting(liveData, hostSetting);
        QCOMPARE(hostSetting, QStringLiteral("{\"roomName\": \"host\"}"));

        QCOMPARE(className, QStringLiteral("BilibiliLiveChannel"));
        QCOMPARE(closedByItself, action != Refused);
        // The dialog loaded the room named by the live data's address.
        const QList<LYHttpRequest> loads = LYFakeBilibiliWeb::requests(web->api(), QStringLiteral("/room/v1/Room/get_info"));
        QCOMPARE(loads.size(), 1);
        QCOMPARE(loads.at(0).query, QStringLiteral("room_id=1029"));
        const QList<LYHttpRequest> edits = LYFakeBilibiliWeb::requests(web->api(), QStringLiteral("/liveact/edit_room"));
        QCOMPARE(edits.size(), requested ? 1 : 0);
        if (requested) {
            const QUrlQuery form(QString::fromUtf8(edits.at(0).body));
            QCOMPARE(form.queryItemValue(QStringLiteral("area")), action == ChangeTitle ? QStringLiteral("33") : QStringLiteral("86"));
            QCOMPARE(form.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded),
                     action == ChangeTitle ? title + QStringLiteral("!") : title);
        }
        // Nothing was set up for it, and the host heard nothing.
        QVERIFY(!loginDialogExists());
        QCOMPARE(web->live().requestCount(), 0);
        QCOMPARE(host.count(), 0);
    }
};

LY_WEB_TEST_MAIN(TestLYBilibili)
#include "tst_LYBilibili.moc"
