// The plug-in as the host sees it, through the stand-in host, against the
// fake chat, web and API hosts.
#include "LYChannelForm.h"
#include "LYFakeChushouChat.h"
#include "LYFakeChushouWeb.h"
#include "LYLoginProbe.h"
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
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

using LYTest::LYFakeChushouChat;
using LYTest::LYFakeChushouWeb;
using LYTest::LYHostCall;
using LYTest::LYHttpRequest;
using LYTest::LYStandInHost;

namespace {

const QString kCookie = LYFakeChushouWeb::cookieText();

// The channel dialog, once it has loaded its page.
bool isChannelDialog(QDialog *d)
{
    const LYTest::LYChannelForm form(d);
    return QLatin1String(d->metaObject()->className()) == QLatin1String("ChushouLiveChannel") && form.isComplete()
           && form.pages->currentIndex() == 0;
}

// The channel dialog's answer: the close button, or a title and a category.
void answerChannel(QDialog *d, const QString &title, const QString &category)
{
    const LYTest::LYChannelForm form(d);
    if (category.isEmpty()) {
        form.close->click();
        return;
    }
    form.title->setText(title);
    form.buttonWithTip(category)->click();
    form.ok->click();
}

} // namespace

class TestLYChushou : public LYTest::LYPluginTest
{
    Q_OBJECT

    std::unique_ptr<LYFakeChushouWeb> web;
    std::unique_ptr<LYFakeChushouChat> chat;

    QString recordField(const LYHostCall &call, const char *key) const
    {
        return field(LYResolveJson::instance()->getObject(call.text, QStringLiteral("data")), QLatin1String(key));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(host.load(QStringLiteral(LY_CHUSHOU_PLUGIN)), qPrintable(host.errorString()));
    }

    void init()
    {
        web.reset(new LYFakeChushouWeb);
        QVERIFY(web->listen());
        chat.reset(new LYFakeChushouChat);
        QVERIFY(chat->listen());
        QVERIFY(startInterface({{QStringLiteral("chushou.web"), web->webOrigin()},
                                {QStringLiteral("chushou.chat"), chat->origin()},
                                {QStringLiteral("chushou.api"), web->apiOrigin()}}));
    }

    void cleanup()
    {
        stopInterface();
        chat.reset();
        web.reset();
    }

    void platformValues()
    {
        const QString difference = LYTest::platformValuesDifference(
            iface, QStringLiteral("chushou"), QStringLiteral("触手"), QStringLiteral("icon_chushou.png"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The plug-in brings its addresses' defaults.
    void addressDefaultsComeWithThePlugin()
    {
        const QString difference = LYTest::addressDefaultsDifference(
            {{"chushou.web", "https://chushou.tv"}, {"chushou.chat", ""}, {"chushou.api", ""}});
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A stop as the very first call sets everything up and says goodbye.
    void stopAsTheFirstCall()
    {
        iface->stopDanMu();
        QCOMPARE(host.statusLines(), QStringList({QStringLiteral("[Deveruv]准备退出服务器~"),
                                             QStringLiteral("[Deveruv]退出服务器成功~")}));
        QVERIFY(LYTest::loginDialogExists());
    }

    // The chat through the host: the first reply's old chat is never shown;
    // chat, gifts and special items after it are, on the host's thread with
    // the room; after the stop's two lines nothing more comes.
    void chatEndToEnd()
    {
        chat->push(LYFakeChushouChat::chatItem(QStringLiteral("老观众"), QStringLiteral("old")));
        const QString room = web->roomAddress();
        iface->startDanMu(room);
        QTRY_VERIFY_WITH_TIMEOUT(chat->pollCount() >= 2, 30000);
        chat->push({LYFakeChushouChat::chatItem(QStringLiteral("观众"), QStringLiteral("hello")),
                    LYFakeChushouChat::giftItem(QStringLiteral("土豪"), QStringLiteral("火箭"), 59, 100000),
                    LYFakeChushouChat::specialItem(QStringLiteral("粉丝"), QStringLiteral("点亮"))});
        QTRY_COMPARE_WITH_TIMEOUT(host.records().size(), 3, 30000);
        const QList<LYHostCall> got = host.records();
        QCOMPARE(got.at(0).kind, 4);
        QCOMPARE(recordField(got.at(0), "message"), QStringLiteral("hello"));
        QCOMPARE(got.at(1).kind, 9);
        QCOMPARE(recordField(got.at(1), "giftName"), QStringLiteral("火箭"));
        QCOMPARE(recordField(got.at(1), "giftPrice"), QStringLiteral("100"));
        QCOMPARE(got.at(2).kind, 11);

        iface->stopDanMu();
        const QStringList expected{QStringLiteral("[Deveruv]准备连接弹幕~"), QStringLiteral("[Deveruv]准备连接服务器~"),
                                   QStringLiteral("[Deveruv]房间连接成功!准备开始同步弹幕~"),
                                   QStringLiteral("[Deveruv]准备退出服务器~"), QStringLiteral("[Deveruv]退出服务器成功~")};
        QCOMPARE(host.statusLines(), expected);
        chat->push(LYFakeChushouChat::chatItem(QStringLiteral("观众"), QStringLiteral("too late")));
        QTest::qWait(1500);
        QCOMPARE(host.calls(QStringLiteral("recvDanMu")).last().text, QStringLiteral("[Deveruv]退出服务器成功~"));
        for (const LYHostCall &c : host.calls(QStringLiteral("recvDanMu"))) {
            QVERIFY(c.onHostThread);
            QCOMPARE(c.room, room);
        }
    }

    // The room figures come on the worker's thread with the room last asked.
    void roomFigures()
    {
        iface->getRoomInfo(web->roomAddress());
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvRoomInfo")).size(), 1, 30000);
        const LYHostCall figures = host.calls(QStringLiteral("recvRoomInfo")).at(0);
        QCOMPARE(figures.room, web->roomAddress());
        QVERIFY(!figures.onHostThread);
        QCOMPARE(QJsonDocument::fromJson(figures.text.toUtf8()).object(),
                 (QJsonObject{{"attention", "2048"}, {"online", "365"}, {"weight", ""}, {"isLive", "1"}}));
        QCOMPARE(web->api().lastRequest().query, QStringLiteral("roomId=12345"));
    }

    // Logging in: the live start shows the channel dialog; its choice makes
    // the one live-start record, and the login dialog closes itself. Its
    // close button ends the start without a record, the login left open.
    void loginAndChannelChoice_data()
    {
        QTest::addColumn<QString>("category");
        QTest::newRow("chosen") << QStringLiteral("户外");
        QTest::newRow("close button") << QString();
    }
    void loginAndChannelChoice()
    {
        QFETCH(QString, category);
        QString title;
        bool channelShown = false;
        LYTest::whenOpen(
            [](QDialog *d) {
                auto *view = d->findChild<QWebEngineView *>();
                return view && view->isVisible();
            },
            [&](QDialog *login) {
                title = login->windowTitle();
                LYTest::whenOpen(isChannelDialog, [&, login](QDialog *channel) {
                    channelShown = true;
                    answerChannel(channel, QStringLiteral("开播"), category);
                    if (category.isEmpty())
                        QTimer::singleShot(500, login, &QDialog::close);
                });
                // Once the site's page has loaded and its load handler has
                // opened the form.
                QWebEnginePage *page = login->findChild<QWebEngineView *>()->page();
                const bool ready = QTest::qWaitFor(
                    [page] {
                        return LYTest::runPageScript(page,
                                                     QStringLiteral("document.readyState === 'complete' && "
                                                                    "!!document.getElementById('login')"),
                                                     5000)
                               == QVariant(true);
                    },
                    60000);
                if (!ready) {
                    login->close();
                    return;
                }
                page->runJavaScript(QStringLiteral(
                    "setTimeout(function(){document.getElementById('login').click();}, 200);"));
            });
        iface->getRtmpCodeOpenLogin();
        QCOMPARE(title, text(QStringLiteral("LYChushouLogingTiltle")));
        QVERIFY(channelShown);
        QTest::qWait(200);
        const QList<LYHostCall> liveData = host.calls(QStringLiteral("recvLiveData"));
        QCOMPARE(liveData.size(), category.isEmpty() ? 0 : 1);
        QCOMPARE(web->requests(QStringLiteral("/obs-room/online.htm")).size(), category.isEmpty() ? 0 : 1);
        if (!category.isEmpty()) {
            QCOMPARE(field(liveData.at(0).text, QStringLiteral("cookie")), kCookie);
            QCOMPARE(field(liveData.at(0).text, QStringLiteral("code")),
                     QString::fromLatin1(LYFakeChushouWeb::kStreamKey));
            const QString extra = LYResolveJson::instance()->getObject(liveData.at(0).text, QStringLiteral("extra"));
            QCOMPARE(field(extra, QStringLiteral("rtmpType")), category);
            QVERIFY(!liveData.at(0).onHostThread);
        }
    }

    // The host's own start with a title and category: no dialog, the choice
    // is announced and comes back in "extra". An empty setting asks nothing
    // either.
    void startLiveWithTheHostsSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("sentType");
        QTest::newRow("title and category") << QStringLiteral("{\"roomName\": \"今晚\", \"rtmpType\": \"户外\"}")
                                            << QStringLiteral("今晚") << QStringLiteral("户外");
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void startLiveWithTheHostsSetting()
    {
        QFETCH(QString, setting);
        iface->startLive(kCookie, setting);
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), 1, 30000);
        // The live start's two readings of the anchor page; a channel dialog
        // would have read it too.
        QCOMPARE(web->requests(QStringLiteral("/anchor/obs.htm")).size(), 2);
        const QString record = host.calls(QStringLiteral("recvLiveData")).at(0).text;
        const QString extra = LYResolveJson::instance()->getObject(record, QStringLiteral("extra"));
        QTEST(field(extra, QStringLiteral("roomName")), "sentName");
        QTEST(field(extra, QStringLiteral("rtmpType")), "sentType");
        const QUrlQuery online(QString::fromLatin1(web->requests(QStringLiteral("/obs-room/online.htm")).at(0).body));
        QTEST(online.queryItemValue(QStringLiteral("gameName"), QUrl::FullyDecoded), "sentType");
    }

    // The channel dialog opens on its own, without the set-up, starting from
    // the live data's choice (this plug-in keeps it in "extra"); its choice
    // becomes the host's channel setting, its close button leaves that alone.
    void channelSetting_data()
    {
        QTest::addColumn<QString>("category");
        QTest::newRow("chosen") << QStringLiteral("梦幻西游");
        QTest::newRow("close button") << QString();
    }
    void channelSetting()
    {
        QFETCH(QString, category);
        web->setAnchorPage(LYFakeChushouWeb::anchorPage(web->webOrigin(), false, LYFakeChushouWeb::defaultTabs())
                               .replace("liveStatusGameName", "liveStatusOther")
                               .replace("id=\"liveTitle\"", "id=\"otherTitle\""));
        QString preset;
        QString presetTitle;
        bool closed = false;
        LYTest::whenOpen(isChannelDialog, [&](QDialog *d) {
            presetTitle = LYTest::LYChannelForm(d).title->text();
            for (QPushButton *b : d->findChildren<QPushButton *>()) {
                if (b->toolTip() == QStringLiteral("户外")
                    && b->styleSheet().contains(QLatin1String("rgb(249, 93, 93);\ncolor: rgb(240, 240, 240)")))
                    preset = b->toolTip();
            }
            answerChannel(d, QStringLiteral("新标题"), category);
            QTRY_VERIFY_WITH_TIMEOUT(!d->isVisible(), 30000);
            closed = true;
        });
        QString liveData;
        LYResolveJson *json = LYResolveJson::instance();
        json->setString(liveData, QStringLiteral("cookie"), kCookie);
        json->setObject(liveData, QStringLiteral("extra"),
                        QStringLiteral("{\"roomName\": \"旧标题\", \"rtmpType\": \"户外\"}"));
        QString hostSetting = QStringLiteral("{\"roomName\": \"host\"}");
        iface->openLiveChannelSetting(liveData, hostSetting);
        QVERIFY(closed);
        QCOMPARE(presetTitle, QStringLiteral("旧标题"));
        QCOMPARE(preset, QStringLiteral("户外"));
        if (category.isEmpty()) {
            QCOMPARE(hostSetting, QStringLiteral("{\"roomName\": \"host\"}"));
        } else {
            QCOMPARE(QJsonDocument::fromJson(hostSetting.toUtf8()).object(),
                     (QJsonObject{{"roomName", QStringLiteral("新标题")}, {"rtmpType", category}}));
        }
        const QList<LYHttpRequest> pages = web->requests(QStringLiteral("/anchor/obs.htm"));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(QString::fromUtf8(pages.at(0).header("Cookie")).remove(QLatin1Char(' ')), kCookie);
        // Nothing was set up for it, nothing applied, and the host heard nothing.
        QCOMPARE(web->web().requestCount(), 1);
        QCOMPARE(chat->pollCount(), 0);
        QVERIFY(!LYTest::loginDialogExists());
        QCOMPARE(host.count(), 0);
    }

    // Deleting the interface while the chat polls and a live start waits in
    // its channel dialog: the wait ends as if closed, the delete returns, no
    // record comes and the poll loop is over.
    void deleteWhileBusy()
    {
        iface->startDanMu(web->roomAddress());
        QTRY_VERIFY_WITH_TIMEOUT(chat->pollCount() >= 1, 30000);
        bool deleted = false;
        qint64 deleteMs = -1;
        LYTest::whenOpen(isChannelDialog, [&](QDialog *d) {
            QElapsedTimer clock;
            clock.start();
            host.deleteInterface();
            deleteMs = clock.elapsed();
            deleted = true;
            d->close();
        });
        iface->startLive(kCookie, QStringLiteral("{\"roomName\": \"\", \"rtmpType\": \"-1\"}"));
        QTRY_VERIFY_WITH_TIMEOUT(deleted, 60000);
        // Nothing here stalls: that it returned is the point, and how long it
        // took only a figure.
        qInfo("the delete took %lld ms", deleteMs);
        const int polls = chat->pollCount();
        QTest::qWait(1500);
        QCOMPARE(chat->pollCount(), polls);
        QCOMPARE(host.calls(QStringLiteral("recvLiveData")).size(), 0);
        QCOMPARE(web->requests(QStringLiteral("/obs-room/online.htm")).size(), 0);
    }
};

LY_WEB_TEST_MAIN(TestLYChushou)

#include "tst_LYChushou.moc"
