// The live start against the fake user API, anchor-settings and room hosts,
// with a stand-in for the channel dialog on the test's (the owner's) thread.
#include "LYCallbackRecords.h"
#include "LYFakeLongzhuWeb.h"
#include "LYLogCapture.h"
#include "LYTestMain.h"
#include "LongzhuLive.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <memory>

using LYTest::LYFakeLongzhuWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

const QString kCookie = LYFakeLongzhuWeb::cookieText();

// The channel dialog's stand-in: records where and with what it was asked,
// and answers with a set choice.
struct Dialog
{
    QString answer;
    std::atomic<int> asked{0};
    QThread *thread = nullptr;
    QString settingsUrl;
    QString cookie;

    LongzhuLive::ChannelDialog function()
    {
        return [this](const QString &url, const QString &c) {
            ++asked;
            thread = QThread::currentThread();
            settingsUrl = url;
            cookie = c;
            return answer;
        };
    }
};

QString choice(const QString &roomName, const QString &rtmpType)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"roomName", roomName}, {"rtmpType", rtmpType}}).toJson(QJsonDocument::Compact));
}

QJsonObject failure()
{
    return {{"rtmp", ""}, {"code", ""}, {"roomUrl", ""}, {"iconUrl", ""}, {"uname", ""}, {"cookie", ""}};
}

} // namespace

class TestLongzhuLive : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYTest::LYLongzhuHosts> web;

    QList<LYHttpRequest> posts() const
    {
        QList<LYHttpRequest> out;
        for (const LYHttpRequest &r : web->anchor().requests())
            if (r.method == "POST")
                out << r;
        return out;
    }
    QJsonObject success(const QString &roomName, const QString &rtmpType) const
    {
        return {{"rtmp", LYFakeLongzhuWeb::kPushAddress},
                {"code", QStringLiteral("%1&%2").arg(LYFakeLongzhuWeb::kStreamKey, LYFakeLongzhuWeb::kStreamQuery)},
                {"roomUrl", web->room().urlText(QStringLiteral("/longzhu-anchor"))},
                {"iconUrl", LYFakeLongzhuWeb::kAvatar},
                {"uname", QString::fromUtf8(LYFakeLongzhuWeb::kUsername)},
                {"cookie", kCookie},
                {"extra", QJsonObject{{"roomName", roomName}, {"rtmpType", rtmpType}, {"roomId", LYFakeLongzhuWeb::kDomain}}}};
    }

private slots:
    void init()
    {
        web.reset(new LYTest::LYLongzhuHosts);
        QVERIFY(web->listen());
    }
    void cleanup()
    {
        web.reset();
    }

    // With a title and a category (the host's own start) nobody is asked:
    // the anchor and room come from the user API, the choice is posted to
    // the settings page, which then shows the push address and stream code.
    // The real pauses.
    void startWithAChoice()
    {
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardAllButDebug);
        LYTest::LYCallbackRecords records;
        Dialog dialog;
        LongzhuLive live(records.callback(), dialog.function());
        live.startLive(kCookie, QStringLiteral("今晚 & 明晚"), QStringLiteral("23"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 30000);
        QVERIFY(records.thread(0) != QThread::currentThread());
        QCOMPARE(records.json(0), success(QStringLiteral("今晚 & 明晚"), QStringLiteral("23")));
        QCOMPARE(dialog.asked.load(), 0);

        const QList<LYHttpRequest> user = web->user().requests();
        QCOMPARE(user.size(), 2);
        QCOMPARE(user.at(0).target, QByteArray("/user/getcurrentuserinfo?with=9163"));
        QCOMPARE(user.at(1).target, QByteArray("/user/spaceheader?userid=9527"));
        for (const LYHttpRequest &r : user + web->anchor().requests()) {
            QCOMPARE(QString::fromUtf8(r.header("Cookie")).remove(QLatin1Char(' ')), kCookie);
        }
        QCOMPARE(user.at(0).header("x-requested-with"), QByteArray("Keep-Alive"));
        const QList<LYHttpRequest> sent = posts();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).path, LYFakeLongzhuWeb::settingsPath());
        QCOMPARE(sent.at(0).body,
                 QByteArray("liveStreamType=12&BoardCastTitle=%E4%BB%8A%E6%99%9A%20%26%20%E6%98%8E%E6%99%9A&lines=12&gameId=23"));
        QCOMPARE(web->anchor().requests().size(), 3);

        // No cookie, stream key or push address in the log.
        const QString text = log.text();
        for (const char *secret : {LYFakeLongzhuWeb::kSession, LYFakeLongzhuWeb::kP1uId, LYFakeLongzhuWeb::kVisitor,
                                   LYFakeLongzhuWeb::kStreamKey, LYFakeLongzhuWeb::kStreamQuery,
                                   LYFakeLongzhuWeb::kPushAddress})
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);
    }

    // A room that has a stream key already: its present title and category
    // go back first, without "lines".
    void roomWithAKeyPostsItsSettingFirst()
    {
        web->setStreamKeyShown(true);
        LYTest::LYCallbackRecords records;
        Dialog dialog;
        LongzhuLive live(records.callback(), dialog.function());
        live.setPauses(0, 0);
        live.startLive(kCookie, QStringLiteral("新"), QStringLiteral("21"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 30000);
        const QList<LYHttpRequest> sent = posts();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).body, QByteArray("liveStreamType=12&BoardCastTitle=%E4%BB%8A%E6%99%9A%E5%BC%80%E9%BB%91&gameId=22"));
        QCOMPARE(sent.at(1).body, QByteArray("liveStreamType=12&BoardCastTitle=%E6%96%B0&lines=12&gameId=21"));
        QCOMPARE(records.json(0), success(QStringLiteral("新"), QStringLiteral("21")));
    }

    // Without a title and a category the user is asked, on the owner's
    // thread, with the settings page and the cookie; closing the dialog ends
    // the start without a record and without a post.
    void askedWhenNothingWasChosen_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("chosen") << choice(QStringLiteral("新标题"), QStringLiteral("24")) << true;
        QTest::newRow("closed") << choice(QStringLiteral("LYClose"), QStringLiteral("LYClose")) << false;
    }
    void askedWhenNothingWasChosen()
    {
        QFETCH(QString, answer);
        QFETCH(bool, delivered);
        LYTest::LYCallbackRecords records;
        Dialog dialog;
        dialog.answer = answer;
        LongzhuLive live(records.callback(), dialog.function());
        live.setPauses(0, 0);
        live.startLive(kCookie, QString(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(dialog.asked.load(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(live.pendingJobs(), 0, 30000);
        QCOMPARE(dialog.thread, QThread::currentThread());
        QCOMPARE(dialog.settingsUrl, web->anchor().urlText(LYFakeLongzhuWeb::settingsPath()));
        QCOMPARE(dialog.cookie, kCookie);
        if (delivered) {
            QCOMPARE(records.count(), 1);
            QCOMPARE(records.json(0), success(QStringLiteral("新标题"), QStringLiteral("24")));
        } else {
            QCOMPARE(records.count(), 0);
            QVERIFY(posts().isEmpty());
        }
    }

    // Deleting the worker while its channel dialog is open ends the wait as
    // a closed dialog: no record, no post, whatever the dialog says after.
    void deletedWhileAsking()
    {
        LYTest::LYCallbackRecords records;
        LongzhuLive *live = nullptr;
        bool deleted = false;
        live = new LongzhuLive(records.callback(), [&live, &deleted](const QString &, const QString &) {
            // As a modal dialog runs: an event loop of its own, in which
            // the owner deletes the worker.
            QEventLoop modal;
            QTimer::singleShot(0, &modal, [&] {
                delete live;
                live = nullptr;
                deleted = true;
                modal.quit();
            });
            modal.exec();
            return choice(QStringLiteral("x"), QStringLiteral("1"));
        });
        live->startLive(kCookie, QString(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(deleted, 30000);
        QCOMPARE(records.count(), 0);
        QVERIFY(posts().isEmpty());
    }

    // What ends a start with the empty record (and no "extra").
    void failures_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("postsMade");
        QTest::newRow("setting post fails") << 0 << 1;
        QTest::newRow("page shows no push address") << 1 << 1;
        QTest::newRow("no user API host") << 2 << 0;
        QTest::newRow("no anchor-settings host") << 3 << 0;
        QTest::newRow("no room-page host") << 4 << 0;
        QTest::newRow("not logged in") << 5 << 1;
    }
    void failures()
    {
        QFETCH(int, mode);
        QFETCH(int, postsMade);
        QList<QPair<QString, QString>> addresses = web->addresses();
        const auto blank = [&addresses](const char *key) {
            for (auto &a : addresses)
                if (a.first == QLatin1String(key))
                    a.second.clear();
        };
        switch (mode) {
        case 0:
            web->anchor().setAnswer("POST", LYFakeLongzhuWeb::settingsPath(), LYHttpAnswer::close());
            break;
        case 1:
            web->anchor().setAnswer("GET", LYFakeLongzhuWeb::settingsPath(),
                                    LYHttpAnswer::make(200, LYFakeLongzhuWeb::settingsPage("t", "22", 3, false)));
            break;
        case 2:
            blank("longzhu.user");
            break;
        case 3:
            blank("longzhu.anchor");
            break;
        case 4:
            blank("longzhu.room");
            break;
        case 5:
            web->user().setAnswer(QStringLiteral("/user/getcurrentuserinfo"), LYHttpAnswer::make(200, "{}"));
            break;
        }
        web->appData().writeServices(addresses);
        LYTest::LYCallbackRecords records;
        LongzhuLive live(records.callback(), Dialog().function());
        live.setPauses(0, 0);
        live.startLive(kCookie, QStringLiteral("t"), QStringLiteral("21"));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 30000);
        QCOMPARE(records.json(0), failure());
        QCOMPARE(posts().size(), postsMade);
        if (mode == 2)
            QCOMPARE(web->user().requestCount(), 0);
    }

    void pageReadings()
    {
        const QString page = QString::fromUtf8(LYFakeLongzhuWeb::settingsPage(QStringLiteral("标题"), "23", 4, true));
        QCOMPARE(LongzhuLiveStart::titleOf(page), QStringLiteral("标题"));
        QCOMPARE(LongzhuLiveStart::checkedGameOf(page), QStringLiteral("23"));
        QCOMPARE(LongzhuLiveStart::pushAddressOf(page), QString::fromLatin1(LYFakeLongzhuWeb::kPushAddress));
        // The query right after the key, not the help link's "&amp;" before it.
        QCOMPARE(LongzhuLiveStart::streamCodeOf(page), QStringLiteral("key-8f2c&token=abc123"));
        QCOMPARE(LongzhuLiveStart::streamCodeOf(QStringLiteral("<p>no key</p>")), QString());
    }
};

LY_TEST_MAIN_CORE(TestLongzhuLive)
#include "tst_LongzhuLive.moc"
