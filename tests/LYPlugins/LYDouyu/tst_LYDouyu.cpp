/*
 * Runs the Douyu plug-in through its interface against a web server and a chat server on the local
 * machine, and checks what reaches the host and what the servers were asked. The plug-in is loaded
 * once; each test gets new servers and a new start of the interface with its addresses pointed at
 * them. Results that come in the background are polled for with long time limits. The dialog calls
 * return after their dialog has closed, so each dialog test first registers with whenOpen() the
 * code that will operate it, and looks at the outcome after the call.
 */
#include "LYFakeDouyuServer.h"
#include "LYFakeDouyuWeb.h"
#include "LYLogCapture.h"
#include "LYModalDialogs.h"
#include "LYPlatformValues.h"
#include "LYServiceConfig.h"
#include "LYPluginTest.h"
#include "LYStandInHost.h"
#include "LYTempAppData.h"
#include "LYWebTestMain.h"

#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

using LYTest::LYFakeDouyuServer;
using LYTest::LYFakeDouyuWeb;
using LYTest::LYHostCall;
using LYTest::LYHttpRequest;
using LYTest::LYStandInHost;

namespace {

using LYTest::openDialog;
using LYTest::whenOpen;

// Page 0 of the stacked widget counts as loaded. A dialog without that widget gives false, so
// whenOpen() goes on waiting instead of handing over the wrong dialog.
bool channelLoaded(QDialog *d)
{
    auto *pages = d->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    return pages && pages->currentIndex() == 0;
}

// Matches the whole text as shown on the button, including a shortened one such as "绝地求...".
// Returns null while the button doesn't exist yet, which lets callers use it as a readiness test.
QPushButton *buttonWithText(QDialog *d, const QString &text)
{
    for (QPushButton *b : d->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Lets the dialog's background requests end and hand back their results.
bool settle()
{
    // qWaitFor() keeps the event loop turning while the pool works, so results are handled and may
    // start further requests. False means the pool was still busy after a minute.
    const bool idle =
        QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 60000);
    // A worker may have queued its result just before the pool went idle; this delivers it.
    QCoreApplication::processEvents();
    return idle;
}

// Text that doesn't parse gives an empty object, so the comparison in the caller fails with its
// values shown.
QJsonObject object(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

// The fixture: host stays loaded for the whole run, while iface and the two servers belong to a
// single test. Requests and host calls can therefore be counted from zero in each one.
class tst_LYDouyu : public LYTest::LYPluginTest
{
    Q_OBJECT

    std::unique_ptr<LYFakeDouyuWeb> m_web;
    // Replaced in init() and dropped in cleanup(), like the web server.
    std::unique_ptr<LYFakeDouyuServer> m_chat;

    QString roomUrl() const { return m_web->baseUrl() + QLatin1Char('/') + m_web->anchor().roomId; }
    // The login cookie with acf_ccn added. The category update has to send that same value back in
    // its form as ctn.
    QString cookie() const
    {
        return m_web->loginCookieText() + QStringLiteral("acf_ccn=") + m_web->anchor().ccn + QLatin1Char(';');
    }
    // The record openLiveChannelSetting() takes: which room to load and the cookie to load it
    // with.
    QString liveData() const
    {
        QJsonObject record{{QStringLiteral("roomUrl"), roomUrl()}, {QStringLiteral("cookie"), cookie()}};
        return QString::fromUtf8(QJsonDocument(record).toJson());
    }

    // Counts over the current test, as the server is new for each one.
    int loginPageRequests() const
    {
        int n = 0;
        for (const LYHttpRequest &r : m_web->requests())
            n += r.path == QLatin1String("/member/login");
        return n;
    }

private slots:
    void initTestCase()
    {
        // When this fails, Qt Test skips the test functions, as none of them could run without the
        // plug-in.
        QVERIFY2(host.load(QStringLiteral(LY_DOUYU_PLUGIN)), qPrintable(host.errorString()));
    }

    void init()
    {
        // Both servers must be listening before startInterface(), because their addresses, with
        // the ports they got, are passed to it below.
        m_web.reset(new LYFakeDouyuWeb);
        QVERIFY(m_web->listen());
        m_chat.reset(new LYFakeDouyuServer);
        QVERIFY(m_chat->listen());
        // online is a number here while the other figures are strings; the plug-in has to turn it
        // into "345" for the host.
        m_web->setRoom(m_web->anchor().roomId,
                       QJsonObject{{QStringLiteral("room_id"), m_web->anchor().roomId},
                                   {QStringLiteral("owner_name"), QStringLiteral("小鱼主播")},
                                   {QStringLiteral("fans_num"), QStringLiteral("1200")},
                                   {QStringLiteral("online"), 345},
                                   {QStringLiteral("owner_weight"), QStringLiteral("9.8t")},
                                   {QStringLiteral("room_status"), QStringLiteral("1")}});
        // Web pages, API and login all go to the one web server, so its request list shows the
        // traffic of all three in order.
        QVERIFY(startInterface({{QStringLiteral("douyu.web"), m_web->baseUrl()},
                                {QStringLiteral("douyu.api"), m_web->baseUrl()},
                                {QStringLiteral("douyu.passport"), m_web->baseUrl()},
                                {QStringLiteral("douyu.chat"), QStringLiteral("tcp://127.0.0.1:%1").arg(m_chat->port())},
                                {QStringLiteral("douyu.avatar"), QString()},
                                {QStringLiteral("giftlist.api"), QString()}}));
    }

    void cleanup()
    {
        // Stopped while its servers still exist, so that it isn't left talking to destroyed ones.
        stopInterface();
        m_chat.reset();
        m_web.reset();
    }

    void platformValues()
    {
        const QString difference = LYTest::platformValuesDifference(
            iface, QStringLiteral("douyu"), QStringLiteral("斗鱼"), QStringLiteral("icon_LiveDouyu.png"));
        // An empty difference means all values agree; otherwise the text says which one doesn't.
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(host.count(), 0);
    }

    // Chat records reach the host on its own thread with the room, the
    // room figures with the room last named.
    void chatAndRoomFigures()
    {
        iface->startDanMu(roomUrl());
        // The message below may be pushed only after the client has joined its room; before that
        // there would be nobody to receive it.
        QVERIFY(m_chat->waitForRequests(QStringLiteral("joingroup"), 1, 60000));
        QCOMPARE(m_chat->requests(QStringLiteral("joingroup")).first().value(QStringLiteral("rid")),
                 m_web->anchor().roomId);
        m_chat->push(LYFakeDouyuServer::chatMessage(QStringLiteral("42"), QStringLiteral("观众甲"), QStringLiteral("你好")));
        // recvDanMu also carries notices such as the one on leaving, so the wait is for a latest
        // call of kind 4 and not merely for the first call.
        QTRY_VERIFY_WITH_TIMEOUT(!host.calls(QStringLiteral("recvDanMu")).isEmpty()
                                     && host.calls(QStringLiteral("recvDanMu")).last().kind == 4,
                                 60000);
        const LYHostCall chat = host.calls(QStringLiteral("recvDanMu")).last();
        QCOMPARE(chat.room, roomUrl());
        QVERIFY(chat.onHostThread);
        const QJsonObject data = object(chat.text).value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("message")).toString(), QStringLiteral("你好"));
        QCOMPARE(data.value(QStringLiteral("name")).toString(), QStringLiteral("观众甲"));

        // Names the room in another form than startDanMu() did. The answer must carry this form
        // back, while the figures are those of the same room.
        iface->getRoomInfo(QStringLiteral("B/") + m_web->anchor().roomId);
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvRoomInfo")).size(), 1, 60000);
        const LYHostCall info = host.calls(QStringLiteral("recvRoomInfo")).first();
        QCOMPARE(info.room, QStringLiteral("B/") + m_web->anchor().roomId);
        // fans_num arrives as attention, owner_weight as weight and room_status as isLive.
        // Comparing whole objects also rules out extra keys.
        QCOMPARE(object(info.text), (QJsonObject{{QStringLiteral("attention"), QStringLiteral("1200")},
                                                 {QStringLiteral("online"), QStringLiteral("345")},
                                                 {QStringLiteral("weight"), QStringLiteral("9.8t")},
                                                 {QStringLiteral("isLive"), QStringLiteral("1")}}));

        // Leaving finishes in the background, and its notice must be the latest text the host
        // receives.
        iface->stopDanMu();
        QTRY_VERIFY_WITH_TIMEOUT(host.calls(QStringLiteral("recvDanMu")).last().text
                                     == QStringLiteral("[Deveruv]退出服务器成功~"),
                                 60000);
    }

    // The live start with a kept cookie reaches the host as one record.
    void startLiveWithAKeptCookie()
    {
        const QString setting = QStringLiteral("{\"roomName\": \"今晚开黑\", \"rtmpType\": \"33\"}");
        iface->startLive(m_web->loginCookieText(), setting);
        QTRY_COMPARE_WITH_TIMEOUT(host.calls(QStringLiteral("recvLiveData")).size(), 1, 60000);
        const QJsonObject record = object(host.calls(QStringLiteral("recvLiveData")).first().text);
        QCOMPARE(record.value(QStringLiteral("rtmp")).toString(), m_web->anchor().rtmpUrl);
        QCOMPARE(record.value(QStringLiteral("code")).toString(), m_web->anchor().rtmpVal);
        // The setting comes back as a nested object and not as quoted text. Both sides are parsed,
        // so spacing and key order don't matter.
        QCOMPARE(record.value(QStringLiteral("extra")).toObject(), object(setting));
    }

    // The plug-in brings its addresses' defaults: the host's tool library
    // knows them once an interface object exists.
    void addressDefaultsComeWithThePlugin()
    {
        // init() has already created the interface object, so nothing needs to be called here.
        // What is compared are the defaults, not the local addresses given at the start.
        const QString difference = LYTest::addressDefaultsDifference({{"douyu.api", "https://open.douyucdn.cn"},
                                                                      {"douyu.avatar", ""},
                                                                      {"douyu.chat", ""},
                                                                      {"douyu.passport", "https://passport.douyu.com"},
                                                                      {"douyu.web", "https://www.douyu.com"}});
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void loginDialogShownAndReused()
    {
        // Has to exist before the first opening, as both log lines are counted at the end.
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardAllButDebug);
        QDialog *first = nullptr;
        // Any dialog will do, as the login dialog is the one expected. Closing it lets the blocked
        // call below return.
        whenOpen([](QDialog *) { return true; }, [&first](QDialog *d) {
            first = d;
            d->close();
        });
        iface->getRtmpCodeOpenLogin();
        QVERIFY(first);
        QCOMPARE(first->windowTitle(), QStringLiteral("斗鱼账号绑定"));
        // Closing hides the dialog but doesn't delete it: the pointer is still used here and
        // compared with the second opening.
        QVERIFY(!first->isVisible());

        QDialog *second = nullptr;
        whenOpen([](QDialog *) { return true; }, [&second](QDialog *d) {
            second = d;
            d->close();
        });
        iface->getRtmpCodeOpenLogin();
        QCOMPARE(second, first);
        // Each opening asks for the login page afresh.
        QTRY_COMPARE_WITH_TIMEOUT(loginPageRequests(), 2, 60000);
        QCOMPARE(log.count(QStringLiteral("--------LYLiveDouyu::getRtmpCodeOpenLogin----------")), 2);
    }

    // The channel dialog loads the room of the live data; closed unchanged
    // it applies nothing.
    void channelDialogClosed()
    {
        bool loaded = false;
        // Clicked once the room has loaded, so that closing is tested on a filled dialog.
        whenOpen(channelLoaded, [&loaded](QDialog *d) {
            loaded = true;
            d->findChild<QPushButton *>(QStringLiteral("pushButton_close"))->click();
        });
        // The platform takes no choice back from the host's text.
        QString hostSetting = QStringLiteral("{\"roomName\": \"host\"}");
        iface->openLiveChannelSetting(liveData(), hostSetting);
        QCOMPARE(hostSetting, QStringLiteral("{\"roomName\": \"host\"}"));
        QVERIFY(loaded);
        // The room page must come first and carry the cookie from the live data. With GET
        // throughout, nothing was changed on the platform.
        const QList<LYHttpRequest> requests = m_web->requests();
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.first().path, QLatin1Char('/') + m_web->anchor().roomId);
        QCOMPARE(QString::fromUtf8(requests.first().header("Cookie")), cookie());
        for (const LYHttpRequest &r : requests)
            QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(host.count(), 0);
    }

    // OK unchanged closes without a request; a new title is applied and the
    // call returns once the platform took it.
    void channelDialogApplies_data()
    {
        QTest::addColumn<QString>("title"); // empty: unchanged
        QTest::newRow("unchanged") << QString();
        // The space and the percent sign have to survive the form's encoding; the title the server
        // decoded is compared further down.
        QTest::newRow("new title") << QStringLiteral("新标题 100%");
    }
    void channelDialogApplies()
    {
        QFETCH(QString, title);
        whenOpen(channelLoaded, [title](QDialog *d) {
            // For the unchanged row the field keeps the loaded title, so OK finds nothing to
            // apply.
            if (!title.isEmpty())
                d->findChild<QLineEdit *>(QStringLiteral("lineEdit_roomName"))->setText(title);
            d->findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
        });
        // The platform takes no choice back from the host's text.
        QString hostSetting = QStringLiteral("{\"roomName\": \"host\"}");
        iface->openLiveChannelSetting(liveData(), hostSetting);
        QCOMPARE(hostSetting, QStringLiteral("{\"roomName\": \"host\"}"));
        QVERIFY(!openDialog());
        QStringList posts;
        for (const LYHttpRequest &r : m_web->requests())
            if (r.method == "POST")
                posts << r.path;
        if (title.isEmpty()) {
            QCOMPARE(posts, QStringList());
        } else {
            // Exactly one update: a new title alone must not send the category as well.
            QCOMPARE(posts, QStringList{QStringLiteral("/room/my/update_room_name")});
            QCOMPARE(m_web->anchor().title, title);
        }
    }

    // A choice that differs from the loaded one in a single category key is
    // applied: the key takes part in the comparison.
    void channelChoiceDiffersInOneKey_data()
    {
        QTest::addColumn<QString>("roomChild"); // the child the room page names
        QTest::addColumn<QString>("click");     // category button clicked before OK
        QTest::addColumn<QByteArray>("form");   // of the category update
        // The click moves the child from 33 to 34 while tag 270 stays, so the child key alone has
        // to trigger the update.
        QTest::newRow("rtmpType: another child") << QStringLiteral("33") << QStringLiteral("打野")
                                                 << QByteArray("tag_id=270&id=34&ctn=");
        // Here the child is 0 before and after, and the tag alone makes the difference.
        QTest::newRow("cateId: another tag, no child either") << QStringLiteral("0") << QStringLiteral("绝地求...")
                                                              << QByteArray("tag_id=271&id=0&ctn=");
    }
    void channelChoiceDiffersInOneKey()
    {
        QFETCH(QString, roomChild);
        QFETCH(QString, click);
        QFETCH(QByteArray, form);
        // Changed before the dialog opens, because the room page it loads must already name this
        // child.
        LYFakeDouyuWeb::Anchor anchor = m_web->anchor();
        anchor.childId = roomChild;
        m_web->setAnchor(anchor);

        bool clicked = false;
        bool settled = false;
        // Each category level arrives as its own request.
        auto ready = [click](QDialog *d) { return channelLoaded(d) && buttonWithText(d, click); };
        // The click, the wait and OK all happen inside the callback, while
        // openLiveChannelSetting() is still blocked. settle() turns the event loop itself so the
        // child list can arrive meanwhile.
        whenOpen(ready, [click, &clicked, &settled](QDialog *d) {
            buttonWithText(d, click)->click();
            clicked = true;
            // A tag's choice is made once its child list is back.
            settled = settle();
            d->findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
        });
        // The platform takes no choice back from the host's text.
        QString hostSetting = QStringLiteral("{\"roomName\": \"host\"}");
        iface->openLiveChannelSetting(liveData(), hostSetting);
        QCOMPARE(hostSetting, QStringLiteral("{\"roomName\": \"host\"}"));
        QVERIFY(clicked);
        // Tells a wait that ran out of time apart from an update that was wrong.
        QVERIFY(settled);
        QVERIFY(!openDialog());
        QList<LYHttpRequest> posts;
        for (const LYHttpRequest &r : m_web->requests())
            if (r.method == "POST")
                posts << r;
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().path, QStringLiteral("/room/my/update_room_cate"));
        // Compared byte for byte, so the order of the fields counts too: tag_id, id, then ctn with
        // the percent-encoded ccn from the cookie.
        QCOMPARE(posts.first().body, form + QUrl::toPercentEncoding(anchor.ccn));
    }
};

LY_WEB_TEST_MAIN(tst_LYDouyu)

#include "tst_LYDouyu.moc"
