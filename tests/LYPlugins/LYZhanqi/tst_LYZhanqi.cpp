#include "LYChannelDriver.h"
#include "LYModalDialogs.h"
#include "LYFakeZhanqiWeb.h"
#include "LYLogCapture.h"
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>

#include <functional>

using LYTest::LYFakeHttpServer;
using LYTest::LYFakeZhanqiWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHostCall;
using LYTest::LYHttpRequest;
using LYTest::LYStandInHost;

namespace {

const QString kTitle = QStringLiteral("今晚八点准时开播一起来看比赛吧"); // 15 characters
// Written without spaces on purpose: the tests strip spaces from the Cookie header they receive
// before comparing, so a space in here could never match.
const QString kCookie = QStringLiteral("PHPSESSID=sess42;tj_uid=uid7;");

// The settings page the channel dialog loads from: the games as a JSON array inside a script, the
// title in an input's value. The title goes in unescaped, so it must hold no quotes or markup.
QByteArray settingsPage()
{
    const auto game = [](const char *id, const char *fid, const QString &name) {
        return QJsonObject{{"id", id}, {"fid", fid}, {"name", name}};
    };
    // "fid" is the parent's id: 101 sits under 10, while 10 and 20 are at the top with "0".
    // Nothing sits under 20, so choosing it sends 20 itself, as channelSetting expects.
    const QJsonArray games{game("10", "0", QStringLiteral("网络游戏")), game("101", "10", QStringLiteral("英雄联盟")),
                           game("20", "0", QStringLiteral("单机"))};
    return "<html><script>oPageConfig.aGameList = " + QJsonDocument(games).toJson(QJsonDocument::Compact)
           + ";</script><body><input name=\"title\" data-type=\"title\" value=\"" + kTitle.toUtf8()
           + "\"></body></html>";
}

using LYTest::loginDialogExists;

using Action = LYTest::LYChannelAction;

} // namespace

// The two fakes are plain pointers owned by this class: init makes them and cleanup deletes them.
class TestLYZhanqi : public LYTest::LYPluginTest
{
    Q_OBJECT

    LYFakeZhanqiWeb *web = nullptr;
    LYFakeHttpServer *gifts = nullptr; // asked only when a chat receiver is made

private slots:
    // A failure here makes Qt Test skip the test functions, none of which can work without the
    // plug-in.
    void initTestCase()
    {
        QVERIFY2(host.load(QStringLiteral(LY_ZHANQI_PLUGIN)), qPrintable(host.errorString()));
    }

    // Qt Test calls this before each data row too, so an answer one row replaces is back to normal
    // for the next. Both fakes listen before their addresses are handed to the interface.
    void init()
    {
        web = new LYFakeZhanqiWeb;
        QVERIFY(web->listen());
        web->server().setAnswer("/user/anchor_setting", LYHttpAnswer::make(200, settingsPage(), "text/html"));
        // The room page names the room's game too, for the channel dialog.
        web->setRoomPage(QString::fromLatin1(LYFakeZhanqiWeb::kRoomPath),
                         LYHttpAnswer::make(200,
                                            LYFakeZhanqiWeb::roomPage(LYFakeZhanqiWeb::kRoomId)
                                                + "\"fatherGameId\":\"10\",\"fatherGameName\":\"a\","
                                                  "\"childGameId\":\"101\",\"childGameName\":\"b\"",
                                            "text/html"));
        web->server().setAnswer("POST", "/api/anchor/live_user.editinfo",
                                LYHttpAnswer::make(200, R"({"code":0,"message":"修改成功"})", "application/json"));
        gifts = new LYFakeHttpServer;
        QVERIFY(gifts->listen());
        gifts->setDefaultAnswer(LYHttpAnswer::make(200, "{}", "application/json"));
        QVERIFY(startInterface({{QStringLiteral("zhanqi.web"), web->origin()},
                                {QStringLiteral("giftlist.api"), gifts->urlText(QString())}}));
    }

    void cleanup()
    {
        // The interface goes first, as it may still be using the fakes' addresses.
        stopInterface();
        delete gifts;
        gifts = nullptr;
        delete web;
        web = nullptr;
    }

    void platformValues()
    {
        const QString difference = LYTest::platformValuesDifference(
            iface, QStringLiteral("zhanqi"), QStringLiteral("战旗"), QStringLiteral("icon_LiveZhanqi.png"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The channel dialog opens on its own: no receiver, worker or login is
    // made. Its choice is applied only when it differs on "roomName",
    // "parentId" or "id" from what it loaded.
    void channelSetting_data()
    {
        QTest::addColumn<Action>("action");
        // Whether an edit must reach the fake. A refused change counts, since the refusal is the
        // answer to that request.
        QTest::addColumn<bool>("requested");
        QTest::newRow("close button") << Action::CloseButton << false;
        QTest::newRow("nothing changed") << Action::OkUnchanged << false;
        QTest::newRow("game changed") << Action::ChangeCategory << true;
        QTest::newRow("title changed") << Action::ChangeTitle << true;
        QTest::newRow("change refused") << Action::Refused << true;
    }

    void channelSetting()
    {
        QFETCH(Action, action);
        QFETCH(bool, requested);
        // The HTTP status stays 200 and only the body differs from init's answer, so the refusal
        // has to be read from the JSON.
        if (action == Action::Refused)
            web->server().setAnswer("POST", "/api/anchor/live_user.editinfo",
                                    LYHttpAnswer::make(200, R"({"code":1,"message":"失败"})", "application/json"));

        // Set up before the dialog opens, because its results are read straight after the call
        // with no wait. "单机" is game 20 in settingsPage.
        const LYTest::LYChannelDriver driver(action, QStringLiteral("单机"), kTitle + QStringLiteral("!"));
        // The platform takes no choice back from the host's text.
        QString hostSetting = QStringLiteral("{\"roomName\": \"host\"}");
        iface->openLiveChannelSetting(
            LYTest::channelLiveData(kCookie, web->origin() + QString::fromLatin1(LYFakeZhanqiWeb::kRoomPath)), hostSetting);
        // Compared as text, so even the same JSON with other spacing would fail.
        QCOMPARE(hostSetting, QStringLiteral("{\"roomName\": \"host\"}"));

        QCOMPARE(driver.className(), QStringLiteral("ZhanqiLiveChannel"));
        QCOMPARE(driver.closedByItself(), action != Action::Refused);
        const QList<LYHttpRequest> edits = web->requests(QStringLiteral("/api/anchor/live_user.editinfo"));
        // A mismatch leaves the function here, so at(0) below is not reached on an empty list.
        QCOMPARE(edits.size(), requested ? 1 : 0);
        if (requested) {
            QCOMPARE(QString::fromUtf8(edits.at(0).header("Cookie")).remove(QLatin1Char(' ')), kCookie);
            const QUrlQuery form(QString::fromLatin1(edits.at(0).body));
            // The refused row changes the game as well: it expects gameId 20 with the old title.
            // Only the title row keeps 101, the child game named by the room page.
            const bool gameChanged = action != Action::ChangeTitle;
            QCOMPARE(form.queryItemValue(QStringLiteral("gameId")), gameChanged ? QStringLiteral("20") : QStringLiteral("101"));
            // The title travels percent-encoded, so it is fully decoded before comparing.
            QCOMPARE(form.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded),
                     action == Action::ChangeTitle ? kTitle + QStringLiteral("!") : kTitle);
        }
        // Nothing was set up for it, and the host heard nothing.
        QCOMPARE(gifts->requestCount(), 0);
        QVERIFY(!loginDialogExists());
        QCOMPARE(host.count(), 0);
    }

    // Stopping first still sets everything up; the receiver says it is leaving.
    // The plug-in brings its web host's default.
    void addressDefaultComesWithThePlugin()
    {
        // init puts the fake's address under this key, so the built-in default needs a check of
        // its own.
        const QString difference = LYTest::addressDefaultsDifference({{"zhanqi.web", "https://www.zhanqi.tv"}});
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The login opens on the platform's page; this platform writes no
    // diagnostic line for it.
    void loginOpensThePlatformsPage()
    {
        // Capturing starts before the call, or the zero count at the end would prove nothing.
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardAllButDebug);
        QString title;
        LYTest::whenOpen([](QDialog *) { return true; }, [&title](QDialog *d) {
            title = d->windowTitle();
            d->close();
        });
        // The handler above accepts any dialog, notes its title and closes it. The title is
        // compared without waiting, so that must have happened by the time this returns.
        iface->getRtmpCodeOpenLogin();
        QCOMPARE(title, text(QStringLiteral("LYZhanqiLogingTiltle")));
        // The page request may arrive after the dialog has closed, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(web->requests(QStringLiteral("/common/login.html")).size(), 1, 60000);
        QCOMPARE(log.count(QStringLiteral("::getRtmpCodeOpenLogin")), 0);
    }

    void stopFirstSetsUp()
    {
        iface->stopDanMu();
        // Checked at once: the dialog must exist when stopDanMu returns, though no start came
        // before it.
        QVERIFY(loginDialogExists());
        // The gift table waits for the first connect, off the host's thread.
        QCOMPARE(gifts->requestCount(), 0);
        // The two lines may come after the call, but must be delivered on the host's thread.
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvDanMu")).size(), 2, 30000);
        for (const LYHostCall &c : host.calls(QStringLiteral("recvDanMu"))) {
            QCOMPARE(c.kind, 7);
            QVERIFY(c.onHostThread);
        }
    }

    // The room figures come with the room last asked for; the live start's
    // record carries the channel setting it was given.
    void roomFiguresAndLiveStart()
    {
        const QString room = web->origin() + QString::fromLatin1(LYFakeZhanqiWeb::kRoomPath);
        iface->getRoomInfo(room);
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvRoomInfo")).size(), 1, 30000);
        const LYHostCall figures = host.calls(QStringLiteral("recvRoomInfo")).at(0);
        QCOMPARE(figures.room, room);
        QCOMPARE(field(figures.text, QStringLiteral("attention")), QStringLiteral("1024"));
        QCOMPARE(field(figures.text, QStringLiteral("isLive")), QStringLiteral("1"));

        // Id 20 is followed from here into the live record, where it is read back below.
        const QString setting = QStringLiteral("{\"roomName\": \"t\", \"parentId\": \"0\", \"id\": \"20\"}");
        iface->startLive(kCookie, setting);
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), 1, 30000);
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(0).text;
        QCOMPARE(field(record, QStringLiteral("code")), QString::fromLatin1(LYFakeZhanqiWeb::kVideoId));
        QCOMPARE(field(record, QStringLiteral("cookie")), kCookie);
        // The setting is a nested object in the record, so it is taken out before its id is read.
        const QString extra = LYResolveJson::instance()->getObject(record, QStringLiteral("extra"));
        QCOMPARE(field(extra, QStringLiteral("id")), QStringLiteral("20"));
        const QList<LYHttpRequest> starts = web->requests(LYFakeZhanqiWeb::startLivePath());
        QCOMPARE(starts.size(), 1);
        QCOMPARE(QString::fromUtf8(starts.at(0).header("Cookie")).remove(QLatin1Char(' ')), kCookie);
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this .cpp.
LY_WEB_TEST_MAIN(TestLYZhanqi)

#include "tst_LYZhanqi.moc"
