// The anchor page's scans, one live start against the fake web host, and
// the live-start worker's hand-over of the channel choice.
#include "ChushouAnchorPage.h"
#include "ChushouLive.h"
#include "ChushouLiveStart.h"
#include "LYCallbackRecords.h"
#include "LYChushouWebRig.h"
#include "LYFakeChushouWeb.h"
#include "LYLogCapture.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrlQuery>

#include <atomic>
#include <memory>

using LYTest::LYFakeChushouWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;
using Choice = ChushouLiveStart::Choice;

// Lets a Choice be a column of test data and be fetched from a row, as dialogClosed does. It has
// to stand outside every namespace and before the first such use.
Q_DECLARE_METATYPE(ChushouLiveStart::Choice)

namespace {

// Handed to each start and compared with what arrives, so one text serves as input and as expected
// value.
const QString kCookie = LYFakeChushouWeb::cookieText();

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

// The fake keeps its texts as UTF-8 bytes; this makes them comparable with the QStrings the code
// under test returns.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// The choices asked for, and what to answer.
struct Asked
{
    // Both lists grow by one entry per question, so their size tells how often the choice was
    // asked for.
    QStringList urls;
    QStringList cookies;
    // The answer unless a test sets another before the start. Its values differ from the running
    // broadcast's, so a sent title shows where it came from.
    Choice answer{QStringLiteral("新的标题"), QStringLiteral("户外")};
    // The callable keeps a pointer to this object, so the object must stay in place until the
    // start has finished. The answer is read at the time of the question, not when the callable is
    // made.
    ChushouLiveStart::AskChoice ask()
    {
        return [this](const QString &url, const QString &cookie) {
            urls << url;
            cookies << cookie;
            return answer;
        };
    }
};

// Turns a posted form into decoded names and values, so that tests can compare texts instead of
// percent codes: gameName=%E6%88%B7%E5%A4%96 comes out as gameName with 户外. The map has no order,
// and of a repeated name the last value stays.
QMap<QString, QString> form(const QByteArray &body)
{
    QMap<QString, QString> out;
    const QUrlQuery query(QString::fromLatin1(body));
    // Full decoding is asked for because the default may leave some percent codes as they are.
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        out.insert(item.first, item.second);
    return out;
}

} // namespace

// Three layers are tested in turn: the scans on page texts alone, the whole start run on the
// test's own thread, and the worker that runs starts on a thread of its own. The first two need no
// event loop juggling; the worker tests do, because the question comes back to the thread that
// owns the worker.
class TestChushouLive : public QObject
{
    Q_OBJECT

    LYTest::LYChushouWebRig rig;

    // Taken from the running rig at each call, so it can be used only after init.
    QString anchorUrl() const { return rig.web->webOrigin() + QStringLiteral("/anchor/obs.htm"); }

    // Runs one start to its end before returning. An empty optional means the start was ended by
    // the dialog; a failed start still gives a record, with empty texts. Tests rely on that
    // difference.
    std::optional<QString> start(Asked &asked, const QString &roomName, const QString &rtmpType)
    {
        return ChushouLiveStart::run(kCookie, roomName, rtmpType, asked.ask(), 0);
    }

    // The paths the web host was asked, in order.
    QStringList paths() const
    {
        // Method and path only, without query or body, so a whole run can be compared as one list
        // and an extra, missing or swapped request shows up.
        QStringList out;
        for (const LYHttpRequest &r : rig.web->web().requests())
            out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        return out;
    }

private slots:
    void init() { QVERIFY(rig.start()); }
    void cleanup() { rig.stop(); }

    // The stream key is the first cell after the first label cell (seven
    // characters beginning with "OBS") that is no label cell itself.
    void streamKey_data()
    {
        QTest::addColumn<QString>("cells");
        QTest::addColumn<QString>("key");
        // The second cell is taken at once; the later label and the cell after it no longer
        // matter.
        QTest::newRow("A label, B, C label, D") << QStringLiteral("OBS推流地址|B|OBS串流密钥|D") << QStringLiteral("B");
        // Two labels in a row: the second is seven characters beginning with "OBS" as well, so it
        // is passed over and C is the key.
        QTest::newRow("A and B labels") << QStringLiteral("OBS推流地址|OBS串流密钥|C|D") << QStringLiteral("C");
        // Cells in front of the label are not candidates, not even the one that looks like a push
        // address.
        QTest::newRow("cells before the label") << QStringLiteral("x|rtmp://h/l|OBS串流密钥|K") << QStringLiteral("K");
        // "OBS" and three more characters make six, one short of a label, so there is no starting
        // point and the key is empty.
        QTest::newRow("six characters are no label") << QStringLiteral("OBS推流址|A|B") << QString();
        QTest::newRow("eight characters are no label") << QStringLiteral("OBS推流地址码|A") << QString();
        // The label is the last cell, so the search runs off the end and gives an empty text.
        QTest::newRow("nothing after the label") << QStringLiteral("a|OBS串流密钥") << QString();
        QTest::newRow("no label") << QStringLiteral("a|b") << QString();
    }
    void streamKey()
    {
        QFETCH(QString, cells);
        QString page = QStringLiteral("<table><tr>");
        // The bar separates cells in the test data, so no cell text may contain one.
        for (const QString &c : cells.split(QLatin1Char('|')))
            page += QStringLiteral("<td>") + c + QStringLiteral("</td>");
        QTEST(ChushouAnchorPage::streamKeyOf(page + QStringLiteral("</tr></table>")), "key");
    }

    // What the live start reads off the fake's page; the name and the web
    // host are taken literally in the patterns that embed them.
    void pageScans()
    {
        const QString page = QString::fromUtf8(LYFakeChushouWeb::anchorPage(rig.web->webOrigin(), true, {}));
        // The raw name keeps the form it has in the page. That form is what pushData needs to find
        // the avatar; the decoded one is for people and for the offline request.
        const QString raw = ChushouAnchorPage::rawNickname(page);
        QCOMPARE(raw, LYFakeChushouWeb::pageNickname(u8(LYFakeChushouWeb::kNickname)));
        QCOMPARE(ChushouAnchorPage::decoded(raw), u8(LYFakeChushouWeb::kNickname));
        // The flag is a text, not a bool.
        QCOMPARE(ChushouAnchorPage::liveFlag(page), QStringLiteral("true"));
        QCOMPARE(ChushouAnchorPage::title(page), u8(LYFakeChushouWeb::kTitle));
        QCOMPARE(ChushouAnchorPage::game(page), u8(LYFakeChushouWeb::kGame));
        const ChushouAnchorPage::PushData push =
            ChushouAnchorPage::pushData(page, rig.web->webOrigin() + QStringLiteral("/room/"), raw);
        QCOMPARE(push.avatar, u8(LYFakeChushouWeb::kAvatar));
        QCOMPARE(push.roomUrl, rig.web->roomAddress());
        QCOMPARE(push.rtmp, u8(LYFakeChushouWeb::kRtmp));
        QCOMPARE(push.streamKey, u8(LYFakeChushouWeb::kStreamKey));
        QCOMPARE(push.liveSourceId, u8(LYFakeChushouWeb::kLiveSourceId));

        // Plus and parentheses are pattern operators. Unescaped, a+b(c) would look for texts such
        // as "abc" and miss the first image. The raw name is passed with its quotes, so the
        // shorter "a+b" of the second image can't match either.
        const QString odd = QStringLiteral("<img src=\"a.png\" alt=\"a+b(c)\"><img src=\"b.png\" alt=\"a+b\">");
        QCOMPARE(ChushouAnchorPage::pushData(odd, QString(), QStringLiteral("\"a+b(c)\"")).avatar,
                 QStringLiteral("a.png"));
        // An unescaped dot in h.st would also match the X of hXst and return room 1, which stands
        // first; only the literal host leads to room 2.
        const QString rooms = QStringLiteral("<td>http://hXst/room/1.htm</td><td>http://h.st/room/2.htm</td>");
        QCOMPARE(ChushouAnchorPage::pushData(rooms, QStringLiteral("http://h.st/room/"), QString()).roomUrl,
                 QStringLiteral("http://h.st/room/2.htm"));
    }

    // A start from the login with no broadcast running: the anchor page, the
    // channel choice once, the page again, then the online request with the
    // choice; every request carries the login cookie.
    void startFromTheLogin()
    {
        // An empty title together with the category "-1" is how a start says that nothing has been
        // chosen yet.
        Asked asked;
        const std::optional<QString> record = start(asked, QString(), QStringLiteral("-1"));
        QVERIFY(record);
        QCOMPARE(asked.urls, QStringList{anchorUrl()});
        QCOMPARE(asked.cookies, QStringList{kCookie});
        // The page is read once before the question and once after it, so what the online request
        // uses need not be as old as the dialog.
        QCOMPARE(paths(), QStringList({QStringLiteral("GET /anchor/obs.htm"), QStringLiteral("GET /anchor/obs.htm"),
                                       QStringLiteral("POST /obs-room/online.htm")}));
        // Blanks are dropped from the header before comparing, so the spacing between two cookies
        // doesn't matter.
        for (const LYHttpRequest &r : rig.web->web().requests())
            QCOMPARE(QString::fromUtf8(r.header("Cookie")).remove(QLatin1Char(' ')), kCookie);

        // Taking the first entry is in range because the list of paths above has already proved
        // that the post was made.
        const LYHttpRequest online = rig.web->requests(QStringLiteral("/obs-room/online.htm")).at(0);
        // Every value encoded: the source id holds a blank and an "&".
        QCOMPARE(online.body, QByteArray("gameName=%E6%88%B7%E5%A4%96&roomName=%E6%96%B0%E7%9A%84%E6%A0%87%E9%A2%98"
                                         "&categoryName=%E6%88%B7%E5%A4%96&liveSourceId=src%207%267"));

        QCOMPARE(field(*record, QStringLiteral("rtmp")), u8(LYFakeChushouWeb::kRtmp));
        QCOMPARE(field(*record, QStringLiteral("code")), u8(LYFakeChushouWeb::kStreamKey));
        QCOMPARE(field(*record, QStringLiteral("roomUrl")), rig.web->roomAddress());
        QCOMPARE(field(*record, QStringLiteral("iconUrl")), u8(LYFakeChushouWeb::kAvatar));
        QCOMPARE(field(*record, QStringLiteral("uname")), u8(LYFakeChushouWeb::kNickname));
        // The cookie is handed back in the record of a successful start; failures checks that it
        // is left out otherwise.
        QCOMPARE(field(*record, QStringLiteral("cookie")), kCookie);
        QCOMPARE(field(*record, QStringLiteral("errorMsg")), QString());
        // Title and category sit one level deeper, in an object that is taken out as JSON text and
        // then read like the record itself.
        const QString extra = LYResolveJson::instance()->getObject(*record, QStringLiteral("extra"));
        QCOMPARE(field(extra, QStringLiteral("roomName")), QStringLiteral("新的标题"));
        QCOMPARE(field(extra, QStringLiteral("rtmpType")), QStringLiteral("户外"));
    }

    // With a broadcast running it goes offline first, under the anchor's
    // decoded name. A given title and category are replaced by the running
    // broadcast's; with none given the channel choice is asked after it.
    void broadcastRunning_data()
    {
        QTest::addColumn<QString>("roomName");
        QTest::addColumn<QString>("rtmpType");
        QTest::addColumn<int>("asks");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("sentType");
        // Nothing was given, so the answer to the question is sent, not the running broadcast's
        // title and category.
        QTest::newRow("from the login") << QString() << QStringLiteral("-1") << 1 << QStringLiteral("新的标题")
                                        << QStringLiteral("户外");
        // A title and category were given, so nobody is asked, yet what is sent are the values
        // read from the page.
        QTest::newRow("from the host") << QStringLiteral("给的标题") << QStringLiteral("给的分类") << 0
                                       << u8(LYFakeChushouWeb::kTitle) << u8(LYFakeChushouWeb::kGame);
    }
    void broadcastRunning()
    {
        QFETCH(QString, roomName);
        QFETCH(QString, rtmpType);
        // Has to come before the start, whose first page load decides whether an offline request
        // is needed.
        rig.web->setLive(true);
        Asked asked;
        const std::optional<QString> record = start(asked, roomName, rtmpType);
        QVERIFY(record);
        QTEST(int(asked.urls.size()), "asks");
        QCOMPARE(paths(), QStringList({QStringLiteral("GET /anchor/obs.htm"), QStringLiteral("POST /obs-room/offline.htm"),
                                       QStringLiteral("GET /anchor/obs.htm"), QStringLiteral("POST /obs-room/online.htm")}));
        // The whole form is compared, so an added field would fail too. Note that roomName holds
        // the anchor's name here, while in the online request it holds the title.
        QCOMPARE(form(rig.web->requests(QStringLiteral("/obs-room/offline.htm")).at(0).body),
                 (QMap<QString, QString>{{QStringLiteral("roomName"), u8(LYFakeChushouWeb::kNickname)}}));
        const QMap<QString, QString> online = form(rig.web->requests(QStringLiteral("/obs-room/online.htm")).at(0).body);
        QTEST(online.value(QStringLiteral("roomName")), "sentName");
        QTEST(online.value(QStringLiteral("gameName")), "sentType");
        // The category is sent under two names, gameName and categoryName, and both must agree.
        QTEST(online.value(QStringLiteral("categoryName")), "sentType");
        const QString extra = LYResolveJson::instance()->getObject(*record, QStringLiteral("extra"));
        QTEST(field(extra, QStringLiteral("roomName")), "sentName");
    }

    // A given title and category with no broadcast running are sent as they
    // are, without asking; so is an empty setting (nothing to ask about).
    void givenChoiceIsSent_data()
    {
        QTest::addColumn<QString>("roomName");
        QTest::addColumn<QString>("rtmpType");
        QTest::newRow("title and category") << QStringLiteral("给的标题") << QStringLiteral("给的分类");
        // An empty category is not the same as "-1": it counts as given and is sent empty.
        QTest::newRow("empty setting") << QString() << QString();
        // A missing title alone doesn't lead to a question either; the category is given, and the
        // empty title is sent.
        QTest::newRow("category only") << QString() << QStringLiteral("户外");
    }
    void givenChoiceIsSent()
    {
        QFETCH(QString, roomName);
        QFETCH(QString, rtmpType);
        Asked asked;
        QVERIFY(start(asked, roomName, rtmpType));
        QVERIFY(asked.urls.isEmpty());
        const QMap<QString, QString> online = form(rig.web->requests(QStringLiteral("/obs-room/online.htm")).at(0).body);
        QCOMPARE(online.value(QStringLiteral("roomName")), roomName);
        QCOMPARE(online.value(QStringLiteral("gameName")), rtmpType);
    }

    // Closed with its close button, the channel dialog ends the start: no
    // record, nothing more asked of the site. Closed otherwise, nothing was
    // chosen and the start goes on with that.
    void dialogClosed_data()
    {
        QTest::addColumn<Choice>("answer");
        QTest::addColumn<bool>("goesOn");
        // The text LYClose in both fields is the sign for the close button.
        QTest::newRow("close button") << Choice{QStringLiteral("LYClose"), QStringLiteral("LYClose")} << false;
        // Here the answer equals the state before the question, and "-1" then goes out as the
        // category, as the last check shows.
        QTest::newRow("closed otherwise") << Choice{QString(), QStringLiteral("-1")} << true;
    }
    void dialogClosed()
    {
        QFETCH(Choice, answer);
        QFETCH(bool, goesOn);
        Asked asked;
        asked.answer = answer;
        const std::optional<QString> record = start(asked, QString(), QStringLiteral("-1"));
        QCOMPARE(bool(record), goesOn);
        // A start that goes on loads the page a second time; one that was ended stops after the
        // first load.
        QCOMPARE(rig.web->requests(QStringLiteral("/anchor/obs.htm")).size(), goesOn ? 2 : 1);
        QCOMPARE(rig.web->requests(QStringLiteral("/obs-room/online.htm")).size(), goesOn ? 1 : 0);
        if (goesOn)
            QCOMPARE(form(rig.web->requests(QStringLiteral("/obs-room/online.htm")).at(0).body).value(
                         QStringLiteral("gameName")),
                     QStringLiteral("-1"));
    }

    // Failures: the six texts empty, or the platform's refusal as errorMsg.
    void failures_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("errorMsg");
        QTest::addColumn<int>("onlinePosts");
        QTest::newRow("no push address") << 0 << QString() << 0;
        QTest::newRow("no stream key") << 1 << QString() << 0;
        QTest::newRow("anchor page fails") << 2 << QString() << 0;
        QTest::newRow("online refused") << 3 << QStringLiteral("请先完成实名认证") << 1;
        QTest::newRow("online request fails") << 4 << QString() << 1;
        QTest::newRow("no web host") << 5 << QString() << 0;
    }
    void failures()
    {
        QFETCH(int, mode);
        // No broadcast is running in this page, so no offline request comes between and each row
        // fails at the step it names.
        QByteArray page = LYFakeChushouWeb::anchorPage(rig.web->webOrigin(), false, LYFakeChushouWeb::defaultTabs());
        if (mode == 0)
            rig.web->setAnchorPage(page.replace("<td>rtmp://", "<td>push://"));
        // Without "OBS" the label is down to four characters and streamKeyOf no longer takes it as
        // one.
        if (mode == 1)
            rig.web->setAnchorPage(page.replace("OBS串流密钥", "串流密钥"));
        if (mode == 2)
            rig.web->web().setAnswer(QStringLiteral("/anchor/obs.htm"), LYHttpAnswer::make(500, "busy"));
        // A refusal arrives with status 200; the code in the body tells it from a success, and its
        // message has to reach errorMsg unchanged.
        if (mode == 3)
            rig.web->setOnlineAnswer(LYHttpAnswer::make(200, QStringLiteral("{\"code\":1,\"message\":\"请先完成实名认证\"}").toUtf8(),
                                                    "application/json"));
        // The post reaches the host and is counted, but its answer never comes, so there is no
        // message to pass on.
        if (mode == 4)
            rig.web->setOnlineAnswer(LYHttpAnswer::close());
        if (mode == 5)
            rig.appData->writeServices({{QStringLiteral("chushou.web"), QString()}});
        Asked asked;
        // Title and category are given, so no row depends on an answer from the dialog.
        const std::optional<QString> record = start(asked, QStringLiteral("t"), QStringLiteral("g"));
        // Each failure still ends in a record, so a caller waiting for one isn't left waiting.
        QVERIFY(record);
        QTEST(rig.web->requests(QStringLiteral("/obs-room/online.htm")).size(), "onlinePosts");
        for (const char *key : {"rtmp", "code", "roomUrl", "iconUrl", "uname"})
            QCOMPARE(field(*record, QLatin1String(key)), QString());
        QTEST(field(*record, QStringLiteral("errorMsg")), "errorMsg");
        // A failed start has no extra object at all, not one with empty fields.
        QVERIFY(!LYResolveJson::instance()->getObject(*record, QStringLiteral("extra")).size());
        QVERIFY(field(*record, QStringLiteral("cookie")).isEmpty());
    }

    // The log names steps, never the cookie, the key or the push address.
    void secretsStayOutOfTheLog()
    {
        // With a broadcast running, the start takes its longest way, through the offline request
        // too, so the messages of that step are covered.
        rig.web->setLive(true);
        LYTest::LYLogCapture log;
        Asked asked;
        QVERIFY(start(asked, QString(), QStringLiteral("-1")));
        const QString text = log.text();
        // Proves that the capture works and the push step was logged; without it an empty log
        // would pass the checks below.
        QVERIFY(text.contains(QLatin1String("push address")));
        for (const char *secret : {LYFakeChushouWeb::kA2, LYFakeChushouWeb::kT1, LYFakeChushouWeb::kSid,
                                   LYFakeChushouWeb::kStreamKey, LYFakeChushouWeb::kRtmp})
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);
    }

    // The worker asks the choice on its owner's thread and waits; a start
    // asked for meanwhile (from inside the dialog's loop) queues without
    // blocking; both records come, in order, on the worker's thread.
    void workerAsksTheOwner()
    {
        LYTest::LYCallbackRecords records;
        // These are set inside the question's callback, which runs on this thread, and are read
        // here only after both records have come.
        QThread *askedOn = nullptr;
        bool secondReturned = false;
        // The callback needs the worker it is passed to, which isn't built yet at that point; the
        // pointer is filled in before the first start.
        ChushouLive *worker = nullptr;
        ChushouLive live(records.callback(), [&](const QString &, const QString &) {
            askedOn = QThread::currentThread();
            QEventLoop dialog;
            // A zero timer fires only once the loop below runs, so the second start is made while
            // the first still waits for its answer. If startLive blocked, the dialog would never
            // quit.
            QTimer::singleShot(0, [&] {
                worker->startLive(kCookie, QStringLiteral("第二次"), QStringLiteral("户外"));
                secondReturned = true;
                dialog.quit();
            });
            dialog.exec();
            // The answer belongs to the first start. The second brings its own title and category
            // and so causes no question.
            return Choice{QStringLiteral("第一次"), QStringLiteral("英雄联盟")};
        });
        worker = &live;
        live.setPause(0);
        live.startLive(kCookie, QString(), QStringLiteral("-1"));
        // Waiting here also runs this thread's event loop, which the worker needs to have its
        // question answered.
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 2, 30000);
        QVERIFY(secondReturned);
        QCOMPARE(askedOn, QThread::currentThread());
        QVERIFY(records.thread(0) != QThread::currentThread());
        // The first start's record comes first, although the second was asked for before the first
        // had its answer.
        const QString first = LYResolveJson::instance()->getObject(records.record(0), QStringLiteral("extra"));
        const QString second = LYResolveJson::instance()->getObject(records.record(1), QStringLiteral("extra"));
        QCOMPARE(field(first, QStringLiteral("roomName")), QStringLiteral("第一次"));
        QCOMPARE(field(second, QStringLiteral("roomName")), QStringLiteral("第二次"));
    }

    // Deleting the worker while the dialog is open ends the wait as if it
    // had been closed: the delete returns, and no record comes.
    void deletingTheWorkerWhileAsking()
    {
        LYTest::LYCallbackRecords records;
        std::atomic<bool> deleted{false};
        ChushouLive *live = nullptr;
        // Made with new because the callback deletes it; a local worker would be destroyed a
        // second time at the end of the test.
        live = new ChushouLive(records.callback(), [&](const QString &, const QString &) {
            QEventLoop dialog;
            // The delete happens on the very thread whose answer the worker is waiting for. A
            // destructor that waited for that answer would never return, and deleted would stay
            // false.
            QTimer::singleShot(0, [&] {
                delete live;
                deleted = true;
                // Keeps the dialog open for 50 ms after the worker is gone, so that its answer
                // comes back with no worker left to take it.
                QTimer::singleShot(50, &dialog, &QEventLoop::quit);
            });
            dialog.exec();
            return Choice{QStringLiteral("t"), QStringLiteral("g")};
        });
        live->setPause(0);
        live->startLive(kCookie, QString(), QStringLiteral("-1"));
        QTRY_VERIFY_WITH_TIMEOUT(deleted, 30000);
        // Gives a late record or request time to appear before both are checked to be absent.
        QTest::qWait(200);
        QCOMPARE(records.count(), 0);
        QCOMPARE(rig.web->requests(QStringLiteral("/obs-room/online.htm")).size(), 0);
    }
};

LY_TEST_MAIN_CORE(TestChushouLive)
#include "tst_ChushouLive.moc"
