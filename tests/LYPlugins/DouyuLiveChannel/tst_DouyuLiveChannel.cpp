/*
 * Runs the channel dialog against a fake Douyu server inside the test process and compares two
 * things: what the dialog shows and which HTTP requests reached the server. A test starts a Site,
 * creates a Channel after it, loads the room, then clicks or calls setLiveInfo() and checks button
 * texts, the chosen record and the request log. Lists and updates arrive from the global thread
 * pool, so results are awaited with a running event loop and a 60 second ceiling. The Site is
 * declared before the dialog and so outlives it. Tests that count requests clear the log, or note
 * its size, after loading.
 */
#include "DouyuLiveChannel.h"
#include "LYCallWatch.h"
#include "LYCategoryButtons.h"
#include "LYFakeDouyuWeb.h"
#include "LYLogCapture.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYTranslation.h"
#include "SessionLogFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>

#include <memory>

using LYTest::LYFakeDouyuWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// Gives the tests the form, the chosen record and the three button levels of the dialog. These are
// members of the base class that a derived class can reach, so the tests read the real state and
// not a copy kept beside it.
class Channel : public DouyuLiveChannel
{
public:
    using DouyuLiveChannel::DouyuLiveChannel;
    Ui::LYBasicLiveChannel *form() const { return channelForm; }
    QString chosen() const { return chosenSetting; }
    // Level 0 is the columns, level 1 the tags and any other number the child level. The list is a
    // copy but the buttons belong to the dialog and change when a list loads, so the tests look a
    // button up again for each click.
    QList<QPushButton *> level(int i) const
    {
        return i == 0 ? firstLevelButtons : i == 1 ? secondLevelButtons : thirdLevelButtons;
    }
    // Page 0 holds the form. It is also shown after a failed load, with the error text in it, so
    // true here means that loading has ended and not that it went well; categoriesNotLoadable()
    // depends on this.
    bool loaded() const { return channelForm->stackedWidget->currentIndex() == 0; }
    // The texts of a level's buttons; the chosen one in brackets.
    QStringList texts(int i) const
    {
        QStringList out;
        // No flag tells which button is chosen, so the style sheet is compared with the one for
        // the chosen look. Columns and tags have different looks; asking with the wrong one would
        // never match and no text would get its brackets.
        const LYCategoryButtons::Look look = i == 0 ? LYCategoryButtons::ColumnLook : LYCategoryButtons::TagLook;
        for (QPushButton *b : level(i))
            out << (b->styleSheet() == LYCategoryButtons::styleSheet(look, true) ? QLatin1Char('[') + b->text() + QLatin1Char(']')
                                                                                  : b->text());
        return out;
    }
    // Compares with the text as shown, so a shortened tag has to be asked for as "绝地求...", not by
    // its full name. Null means the button is not there, or not yet, which lets a waiting check
    // use the call as its condition.
    QPushButton *button(int i, const QString &text) const
    {
        for (QPushButton *b : level(i))
            if (b->text() == text)
                return b;
        return nullptr;
    }
};

// Text that is not a JSON object gives an empty object, which then differs from any expected
// record with fields. Comparing objects instead of text also leaves the order of the keys out of
// the test.
QJsonObject object(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

// The record is taken by value, so the caller's text stays as it was and calls can be chained to
// change several keys one after another.
QString setField(QString json, const QString &key, const QString &value)
{
    LYResolveJson::instance()->setString(json, key, value);
    return json;
}

// "METHOD path?query" of every request, in order.
QStringList steps(const QList<LYHttpRequest> &requests)
{
    // Uses the target with its query, so the expected texts fix the order and the spelling of the
    // parameters as well as the path.
    QStringList out;
    for (const LYHttpRequest &r : requests)
        out << QString::fromLatin1(r.method) + QLatin1Char(' ') + QString::fromUtf8(r.target);
    return out;
}

// The surroundings of one test: its own application data, server and anchor. Nothing here is
// shared between tests, so changed answers or settings end with the test that made them.
struct Site
{
    LYTest::LYTempAppData appData;
    LYFakeDouyuWeb fake;
    LYFakeDouyuWeb::Anchor anchor;

    bool start()
    {
        // Listening comes first because the addresses written below are those of the running
        // server. Both service names lead to the same fake, so page, list and API requests end up
        // in one log in the order of their arrival.
        if (!fake.listen())
            return false;
        appData.writeServices({{QStringLiteral("douyu.web"), fake.baseUrl()},
                               {QStringLiteral("douyu.api"), fake.baseUrl()}});
        // A copy taken at the start. When an update changes the title on the server, this one
        // keeps the old title while fake.anchor() has the new one.
        anchor = fake.anchor();
        return true;
    }
    QString roomUrl() const { return fake.baseUrl() + QLatin1Char('/') + anchor.roomId; }
    // The cookie of a finished live start.
    QString cookie() const { return fake.loginCookieText() + QStringLiteral("acf_ccn=") + anchor.ccn + QLatin1Char(';'); }
    // Opens a dialog on the room and waits for its form page.
    bool load(Channel &d)
    {
        d.show();
        // A refused start returns false at once, without the long wait. After an accepted one the
        // page is still on its way, and the wait below runs the event loop so that its result can
        // reach the dialog.
        if (!d.initRtmpType(roomUrl(), cookie()))
            return false;
        return QTest::qWaitFor([&]() { return d.loaded(); }, 60000);
    }
    // load(), then the room's tag and child levels, each its own request:
    // nothing is still on its way after this.
    bool loadAll(Channel &d)
    {
        // The room's tag has two children, 上单 and 打野, and their list is the last request of the
        // chain. Two buttons on level 2 therefore mean the chain is finished, and a test may clear
        // the request log without a late request slipping in.
        return load(d) && QTest::qWaitFor([&]() { return d.level(2).size() == 2; }, 60000);
    }
};

// The requests are compared as whole texts, so these helpers hold the exact parameter order. It
// differs between them: the tag list ends in relate, isWeb and column_id, the child list in isWeb
// and relate.
const QString kColumnList = QStringLiteral("GET /CateList/getColumnList?tagId=270&relate=1&showVertical=0&roomId=5201314");
QString tagList(const QString &shortName, const QString &column)
{
    return QStringLiteral("GET /CateList/getColumnDetail?limit=60&offset=0&showVertical=0&roomId=5201314&short_name=")
        + shortName + QStringLiteral("&relate=1&isWeb=1&column_id=") + column;
}
// The tag is the only part that varies; childList("271") asks for the children of tag 271 and is
// answered with none.
QString childList(const QString &tag)
{
    return QStringLiteral("GET /CateList/getchild?limit=60&offset=0&showVertical=0&roomId=5201314&tagId=") + tag
        + QStringLiteral("&isWeb=1&relate=1");
}

} // namespace

// The log capture is the only member the tests share. The global thread pool is shared too, which
// is why tests that leave a task running wait until the pool is idle before they end.
class tst_DouyuLiveChannel : public QObject
{
    Q_OBJECT
    std::unique_ptr<LYTest::LYLogCapture> m_log;

private slots:
    void initTestCase()
    {
        // Session-log lines reach the debug output only while the log's folder exists.
        QVERIFY(QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).absolutePath()));
        m_log.reset(new LYTest::LYLogCapture);
    }
    void cleanupTestCase() { m_log.reset(); }

    // Opening selects, level by level, what the room page names.
    void loadsTheRoomAndItsCategories()
    {
        Site site;
        QVERIFY(site.start());
        Channel d;
        // Page 1 is what a new dialog shows. Checking it here proves that load() really waited for
        // the switch to page 0.
        QCOMPARE(d.form()->stackedWidget->currentIndex(), 1);
        QVERIFY(site.load(d));

        QCOMPARE(d.form()->lineEdit_roomName->text(), site.anchor.title);
        QCOMPARE(object(d.loadedSetting()), (QJsonObject{{QStringLiteral("roomName"), site.anchor.title},
                                                         {QStringLiteral("categoryId"), QStringLiteral("1")},
                                                         {QStringLiteral("cateId"), QStringLiteral("270")},
                                                         {QStringLiteral("rtmpType"), QStringLiteral("33")}}));
        // The title comes from the field when OK is pressed.
        QCOMPARE(object(d.chosen()), (QJsonObject{{QStringLiteral("categoryId"), QStringLiteral("1")},
                                                  {QStringLiteral("cateId"), QStringLiteral("270")},
                                                  {QStringLiteral("rtmpType"), QStringLiteral("33")}}));

        QCOMPARE(d.texts(0), (QStringList{QStringLiteral("[网游竞技]"), QStringLiteral("娱乐天地"), QStringLiteral("新栏目")}));
        // Each level comes as its own request.
        QTRY_COMPARE_WITH_TIMEOUT(d.texts(2), (QStringList{QStringLiteral("[上单]"), QStringLiteral("打野")}), 60000);
        QCOMPARE(d.texts(1), (QStringList{QStringLiteral("[英雄联盟]"), QStringLiteral("绝地求...")}));
        // The full name has seven characters and the button shows the first three followed by
        // dots, so the tool tip is where the whole name can be read. The four characters of 英雄联盟
        // are shown uncut.
        QCOMPARE(d.level(1).at(1)->toolTip(), QStringLiteral("绝地求生大逃杀"));
        // isHidden() asks for the widget's own state, so the answer does not depend on whether its
        // parents are on the screen.
        QVERIFY(!d.form()->scrollArea_2->isHidden());

        // Room page with the cookie, no room API for a numeric address; the
        // tag list asks with the column's short name from the table.
        const QList<LYHttpRequest> requests = site.fake.requests();
        // The requests form a chain. The dialog was given only the address and the cookie, so the
        // tagId=270 in the column list request had to come out of the room page fetched before it.
        QCOMPARE(steps(requests), (QStringList{QStringLiteral("GET /5201314"), kColumnList,
                                               tagList(QStringLiteral("PCgame"), QStringLiteral("1")),
                                               childList(QStringLiteral("270"))}));
        for (const LYHttpRequest &r : requests)
            QCOMPARE(QString::fromUtf8(r.header("Cookie")), site.cookie());
    }

    void clicksChooseLevelByLevel()
    {
        Site site;
        QVERIFY(site.start());
        Channel d;
        QVERIFY(site.loadAll(d));
        // Loading has already made four requests; clearing them leaves only those the clicks
        // cause, which the list at the end of the test counts on.
        site.fake.server().clearRequests();
        // Each click's list has come before the next click, so the requests
        // keep their order.
        auto click = [&](int level, const QString &text) {
            // The size is read before the click because the request may arrive very soon after it.
            // The wait ends when the server has the request, not when the list is on screen, so
            // later checks of the texts still have to wait.
            const int before = site.fake.requests().size();
            QPushButton *b = d.button(level, text);
            if (!b)
                return false;
            QTest::mouseClick(b, Qt::LeftButton);
            return QTest::qWaitFor([&]() { return site.fake.requests().size() > before; }, 60000);
        };

        // A column click asks with the page's short name.
        QVERIFY(click(0, QStringLiteral("新栏目")));
        // The mark and the categoryId change with the click itself, so neither check waits. This
        // column has no tags; level 1 stays empty and the child area is hidden.
        QCOMPARE(d.texts(0), (QStringList{QStringLiteral("网游竞技"), QStringLiteral("娱乐天地"), QStringLiteral("[新栏目]")}));
        QCOMPARE(field(d.chosen(), QStringLiteral("categoryId")), QStringLiteral("77"));
        QCOMPARE(d.texts(1), QStringList());
        QVERIFY(d.form()->scrollArea_2->isHidden());

        QVERIFY(click(0, QStringLiteral("娱乐天地")));
        QTRY_COMPARE_WITH_TIMEOUT(d.texts(1), QStringList{QStringLiteral("颜值")}, 60000);
        QVERIFY(click(1, QStringLiteral("颜值")));
        QCOMPARE(d.texts(1), QStringList{QStringLiteral("[颜值]")});
        QTRY_COMPARE_WITH_TIMEOUT(d.texts(2), QStringList{QStringLiteral("舞蹈")}, 60000);
        QVERIFY(!d.form()->scrollArea_2->isHidden());
        // A tag with children is no choice yet.
        QCOMPARE(field(d.chosen(), QStringLiteral("cateId")), QStringLiteral("270"));
        // A child click makes no request, so it must not go through click(), which would wait for
        // one until its time ran out. Only now does the record move from tag 270 to 311, together
        // with child 50.
        QTest::mouseClick(d.button(2, QStringLiteral("舞蹈")), Qt::LeftButton);
        QCOMPARE(d.texts(2), QStringList{QStringLiteral("[舞蹈]")});
        QCOMPARE(object(d.chosen()), (QJsonObject{{QStringLiteral("categoryId"), QStringLiteral("2")},
                                                  {QStringLiteral("cateId"), QStringLiteral("311")},
                                                  {QStringLiteral("rtmpType"), QStringLiteral("50")}}));

        // A tag without children is itself the choice. (Back on the room's
        // column, its tag is no longer the chosen one: nothing opens by itself.)
        QVERIFY(click(0, QStringLiteral("网游竞技")));
        // The button comes with the tag list, some time after the request that click() waited for.
        // Without this wait the next click could find no button and fail.
        QTRY_VERIFY_WITH_TIMEOUT(d.button(1, QStringLiteral("绝地求...")), 60000);
        QVERIFY(click(1, QStringLiteral("绝地求...")));
        // Whether the tag has children is known only when its list has come back empty. Until then
        // rtmpType still holds the 50 of the earlier choice, so the change to 0 is awaited and the
        // other checks follow it.
        QTRY_COMPARE_WITH_TIMEOUT(field(d.chosen(), QStringLiteral("rtmpType")), QStringLiteral("0"), 60000);
        QCOMPARE(d.texts(2), QStringList());
        QVERIFY(d.form()->scrollArea_2->isHidden());
        QCOMPARE(object(d.chosen()), (QJsonObject{{QStringLiteral("categoryId"), QStringLiteral("1")},
                                                  {QStringLiteral("cateId"), QStringLiteral("271")},
                                                  {QStringLiteral("rtmpType"), QStringLiteral("0")}}));

        // Six clicks made five requests: the child click asked for nothing. Returning to the first
        // column asked for its tags again, although they had been loaded when the dialog opened.
        QCOMPARE(steps(site.fake.requests()),
                 (QStringList{tagList(QStringLiteral("xinlm"), QStringLiteral("77")),
                              tagList(QStringLiteral("yl"), QStringLiteral("2")), childList(QStringLiteral("311")),
                              tagList(QStringLiteral("PCgame"), QStringLiteral("1")), childList(QStringLiteral("271"))}));
    }

    // A click never waits on the network: the list comes in the background
    // while the dialog goes on.
    void clicksDoNotWaitForTheNetwork()
    {
        Site site;
        QVERIFY(site.start());
        Channel d;
        QVERIFY(site.loadAll(d));
        // Waiting for this list on the dialog's thread would hold the click
        // for the whole time-out, longer than the watch's limit: the click
        // returns while the list stalls.
        site.appData.writeServices({}, {{QStringLiteral("http.totalTimeoutMs"), LYTest::LYCallWatch::kOutlastsMs}});
        // Set only after loadAll(), since the room's own tag list comes from the same path and
        // would stall as well.
        site.fake.server().setAnswer(QStringLiteral("/CateList/getColumnDetail"), LYHttpAnswer::stall());
        const int before = site.fake.requests().size();

        // The first function is the click to be timed. The second closes the connections and so
        // ends the stall, which gives a click that does wait a way out.
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn(
                     [&] { QTest::mouseClick(d.button(0, QStringLiteral("娱乐天地")), Qt::LeftButton); },
                     [&] { site.fake.server().closeConnections(); }),
                 "the click waited for the list");
        // The click has returned, but its request is sent from another thread and may not have
        // arrived yet. Once it has, the tag level is empty because the stalled list never came.
        QTRY_COMPARE_WITH_TIMEOUT(site.fake.requests().size(), before + 1, 60000);
        QCOMPARE(d.texts(1), QStringList());
        site.fake.server().closeConnections();
        // Closing the connection lets the task end; waiting for the idle pool keeps it from
        // running on while the dialog and the server are destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount() == 0, 60000);
    }

    // A list that comes back after a newer one was asked for is dropped.
    void aLateListIsDropped()
    {
        Site site;
        QVERIFY(site.start());
        Channel d;
        QVERIFY(site.loadAll(d));

        // The first column's tags trickle in; the second's come at once.
        LYHttpAnswer slow = LYHttpAnswer::make(200, R"({"error":0,"data":[{"tag_id":"900","tag_name":"旧标签"}]})",
                                               "application/json");
        // The body has 60 bytes in UTF-8, so pieces of 8 bytes make eight of them. With 100 ms
        // between pieces the list needs well over half a second, enough for the second click to
        // overtake it.
        slow.pieceSize = 8;
        slow.pieceDelayMs = 100;
        site.fake.server().setAnswer(QStringLiteral("/CateList/getColumnDetail"), slow);
        const int before = site.fake.requests().size();
        QTest::mouseClick(d.button(0, QStringLiteral("新栏目")), Qt::LeftButton);
        // The slow request has to be at the server before the answer is replaced below; otherwise
        // the first click could be given the quick list and nothing would arrive late.
        QTRY_COMPARE_WITH_TIMEOUT(site.fake.requests().size(), before + 1, 60000);
        site.fake.server().setAnswer(
            QStringLiteral("/CateList/getColumnDetail"),
            LYHttpAnswer::make(200, R"({"error":0,"data":[{"tag_id":"311","tag_name":"颜值"}]})", "application/json"));
        QTest::mouseClick(d.button(0, QStringLiteral("娱乐天地")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.texts(1), QStringList{QStringLiteral("颜值")}, 60000);

        // The slow list has arrived and been handed back by now.
        QTRY_VERIFY_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount() == 0, 60000);
        // The task hands its result to the dialog's thread as an event. Running the pending events
        // here gives a late list its chance to be applied, so the comparison below would show tag
        // 旧标签 if it were not dropped.
        QCoreApplication::processEvents();
        QCOMPARE(d.texts(1), QStringList{QStringLiteral("颜值")});
        QCOMPARE(field(d.chosen(), QStringLiteral("categoryId")), QStringLiteral("2"));
    }

    void roomId_data()
    {
        // The three columns separate what is returned from how it was found: the same id can come
        // from the address alone or through the API, and only the requests tell the two apart.
        QTest::addColumn<QString>("last");      // the address's last piece
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<QStringList>("asked"); // requests made
        QTest::newRow("digits") << QStringLiteral("5201314") << QStringLiteral("5201314") << QStringList();
        QTest::newRow("a name") << QStringLiteral("fishroom") << QStringLiteral("5201314")
                                << QStringList{QStringLiteral("GET /api/RoomApi/room/fishroom")};
        // With nothing after the slash the name is empty; the API is still asked, with an empty
        // name, and the result is an empty id.
        QTest::newRow("ends in a slash") << QString() << QString()
                                         << QStringList{QStringLiteral("GET /api/RoomApi/room/")};
        QTest::newRow("a name the API does not know") << QStringLiteral("nobody") << QString()
                                                      << QStringList{QStringLiteral("GET /api/RoomApi/room/nobody")};
    }
    void roomId()
    {
        QFETCH(QString, last);
        QFETCH(QString, roomId);
        QFETCH(QStringList, asked);
        Site site;
        QVERIFY(site.start());
        // Only fishroom is made known to the fake, which is what leaves "nobody" without an answer
        // that holds a room_id.
        site.fake.setRoom(QStringLiteral("fishroom"), QJsonObject{{QStringLiteral("room_id"), QStringLiteral("5201314")}});
        // The call is static and returns the id directly, so no dialog or waiting is needed. The
        // address has "room" as a piece before the last one, which shows that only the last piece
        // is used.
        QCOMPARE(DouyuLiveChannel::getRoomID(site.fake.baseUrl() + QStringLiteral("/room/") + last), roomId);
        QCOMPARE(steps(site.fake.requests()), asked);
    }

    // The room page is out of reach and no column comes back.
    void categoriesNotLoadable()
    {
        Site site;
        QVERIFY(site.start());
        // Both sources have to fail for this case: the page's connection is closed without a
        // reply, and the column list answers with an empty list element.
        site.fake.server().setAnswer(QStringLiteral("/5201314"), LYHttpAnswer::close());
        site.fake.server().setAnswer(QStringLiteral("/CateList/getColumnList"), LYHttpAnswer::make(200, "<ul></ul>"));
        Channel d;
        QVERIFY(site.load(d));
        QCOMPARE(d.form()->label_tipMsg->text(), LYTranslation::instance()->getTranlation(QStringLiteral("LYLoadDataFailed")));
        // With OK disabled, the title field hidden and no loaded record there is nothing the user
        // could send, and nothing a later change could be compared with.
        QVERIFY(!d.form()->pushButton_ok->isEnabled());
        QVERIFY(d.form()->lineEdit_roomName->isHidden());
        QCOMPARE(d.loadedSetting(), QString());
        QVERIFY(d.level(0).isEmpty());
    }

    // OK with a new title: the handler (as the interface object does) sees
    // a change and applies it; exactly the title update goes out.
    void appliesAChangedTitle()
    {
        Site site;
        QVERIFY(site.start());
        Channel d;
        QVERIFY(site.loadAll(d));
        site.fake.server().clearRequests();
        // The dialog only emits the chosen record on OK; here the test plays the part of the
        // receiver and passes it back with the cookie. Without this connection nothing would be
        // sent.
        connect(&d, &DouyuLiveChannel::sendType, &d, [&](QString setting) { d.setLiveInfo(setting, site.cookie()); });

        // Holds characters that have a meaning in a form body. Unencoded, the "&id=9" would end
        // the title and add a second id field; encoded it is sent as "%26id%3D9" and stays part of
        // the title.
        const QString title = QStringLiteral("新的 标题&id=9+ctn=%/?");
        d.form()->lineEdit_roomName->setText(title);
        QTest::mouseClick(d.form()->pushButton_ok, Qt::LeftButton);
        // The dialog closes only after the reply has been accepted, so the request log is complete
        // when this wait ends.
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 60000);

        const QList<LYHttpRequest> requests = site.fake.requests();
        QCOMPARE(steps(requests), QStringList{QStringLiteral("POST /room/my/update_room_name")});
        QCOMPARE(requests.first().body,
                 "new_name=" + QUrl::toPercentEncoding(title) + "&id=&ctn=" + QUrl::toPercentEncoding(site.anchor.ccn));
        QCOMPARE(QString::fromUtf8(requests.first().header("Cookie")), site.cookie());
        // The fake has decoded the body again, so an equal title proves the whole way there and
        // back, not only the encoded text.
        QCOMPARE(site.fake.anchor().title, title);

        // The log follows the steps without the cookie or the ccn.
        const QString log = m_log->take();
        // Shows first that the log was captured at all; the checks for missing secrets below would
        // pass on an empty log too.
        QVERIFY2(log.contains(QLatin1String("title update")), qPrintable(log));
        for (const QString &secret : {site.anchor.ccn, site.anchor.loginCookies.value(QStringLiteral("acf_auth"))})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
    }

    // Which updates go out for which change, and what the dialog says.
    void appliesWhatChanged_data()
    {
        // Each row changes the loaded record, which has tag 270 and child 33, and lists the bodies
        // expected in order. In a body the cateId goes out as tag_id and the rtmpType as id, so
        // "rtmpType=34" gives "tag_id=270&id=34".
        QTest::addColumn<QStringList>("changes"); // key=value pairs set on the loaded record
        QTest::addColumn<LYHttpAnswer>("cateAnswer");
        QTest::addColumn<QStringList>("bodies");  // "path body"
        QTest::addColumn<bool>("success");

        const LYHttpAnswer platform; // no body: the fake's own answer
        // This runs before a server exists, so the ccn is read from a default anchor. It matches
        // only as long as the test itself keeps the fake's default anchor.
        const QString ctn = QString::fromLatin1(QUrl::toPercentEncoding(LYFakeDouyuWeb::Anchor().ccn));
        const QString cate = QStringLiteral("/room/my/update_room_cate tag_id=270&id=34&ctn=") + ctn;
        const QString name = QStringLiteral("/room/my/update_room_name new_name=x&id=&ctn=") + ctn;
        QTest::newRow("title") << QStringList{QStringLiteral("roomName=x")} << platform << QStringList{name} << true;
        QTest::newRow("child") << QStringList{QStringLiteral("rtmpType=34")} << platform << QStringList{cate} << true;
        QTest::newRow("tag without children")
            << QStringList{QStringLiteral("cateId=271"), QStringLiteral("rtmpType=0")} << platform
            << QStringList{QStringLiteral("/room/my/update_room_cate tag_id=271&id=0&ctn=") + ctn} << true;
        // categoryId is not part of an update body. A change of the column alone therefore sends
        // nothing, and the dialog still closes as after a success.
        QTest::newRow("column alone changes nothing")
            << QStringList{QStringLiteral("categoryId=2")} << platform << QStringList() << true;
        QTest::newRow("both, category first")
            << QStringList{QStringLiteral("roomName=x"), QStringLiteral("rtmpType=34")} << platform
            << QStringList{cate, name} << true;
        // A refused category does not stop the title: both requests go out, but one failure is
        // enough for the dialog to stay open with its message.
        QTest::newRow("refused category, title still sent")
            << QStringList{QStringLiteral("roomName=x"), QStringLiteral("rtmpType=34")}
            << LYHttpAnswer::make(200, "{\"error\":1,\"msg\":\"分类不存在\"}") << QStringList{cate, name} << false;
    }
    void appliesWhatChanged()
    {
        QFETCH(QStringList, changes);
        QFETCH(LYHttpAnswer, cateAnswer);
        QFETCH(QStringList, bodies);
        QFETCH(bool, success);
        Site site;
        QVERIFY(site.start());
        // An empty body marks the rows that keep the fake's own reply; setting it as the answer
        // would turn a success row into a failure.
        if (!cateAnswer.body.isEmpty())
            site.fake.server().setAnswer("POST", QStringLiteral("/room/my/update_room_cate"), cateAnswer);
        Channel d;
        QVERIFY(site.loadAll(d));
        site.fake.server().clearRequests();

        QString setting = d.loadedSetting();
        // Cuts at the first equals sign, so "rtmpType=34" sets key rtmpType to 34 and a value may
        // itself contain an equals sign.
        for (const QString &change : changes)
            setting = setField(setting, change.section(QLatin1Char('='), 0, 0), change.section(QLatin1Char('='), 1));
        // Puts the button into the state it has while an update runs. A failure is recognised by
        // OK becoming enabled again; without this line that wait would be over before the reply
        // came.
        d.setOkEnabled(false);
        d.setLiveInfo(setting, site.cookie());
        if (success) {
            QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 60000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(d.form()->pushButton_ok->isEnabled(), 60000);
            QVERIFY(d.isVisible());
            QCOMPARE(d.form()->label_tipMsg->text(), QStringLiteral("设置失败，请重试！~"));
        }
        QStringList sent;
        // Each request must be a POST with the whole cookie. Any extra one, such as a reload of
        // the page, would fail here or make the list longer than expected.
        for (const LYHttpRequest &r : site.fake.requests()) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(QString::fromUtf8(r.header("Cookie")), site.cookie());
            sent << r.path + QLatin1Char(' ') + QString::fromUtf8(r.body);
        }
        QCOMPARE(sent, bodies);
    }

    // Success is reported only when the platform's reply says so.
    void replyDecides_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::addColumn<bool>("success");
        // Taken together the rows say that a reply counts as success when it is a JSON object
        // whose error is missing, 0 or the text "0", and whose msg is missing or empty. Both
        // conditions must hold: error 0 with a message is a failure.
        QTest::newRow("error 0, empty msg") << LYHttpAnswer::make(200, "{\"error\":0,\"msg\":\"\"}") << true;
        QTest::newRow("error 0, no msg") << LYHttpAnswer::make(200, "{\"error\":0}") << true;
        QTest::newRow("error 0 with a msg") << LYHttpAnswer::make(200, "{\"error\":0,\"msg\":\"标题含敏感词\"}") << false;
        QTest::newRow("an error") << LYHttpAnswer::make(200, "{\"error\":-1,\"msg\":\"请先登录\"}") << false;
        QTest::newRow("error as text 0") << LYHttpAnswer::make(200, "{\"error\":\"0\",\"msg\":\"\"}") << true;
        QTest::newRow("error as other text") << LYHttpAnswer::make(200, "{\"error\":\"1\"}") << false;
        QTest::newRow("no error field, empty msg") << LYHttpAnswer::make(200, "{\"msg\":\"\"}") << true;
        QTest::newRow("no error field, a msg") << LYHttpAnswer::make(200, "{\"msg\":\"请先登录\"}") << false;
        // An object with no fields breaks neither condition and is accepted, while the empty array
        // and the empty reply further down are no objects and are refused.
        QTest::newRow("an empty object") << LYHttpAnswer::make(200, "{}") << true;
        QTest::newRow("an error without msg") << LYHttpAnswer::make(200, "{\"error\":105}") << false;
        QTest::newRow("a JSON array") << LYHttpAnswer::make(200, "[]") << false;
        // The last msg is empty and error is 0, so a parser that keeps the last value would accept
        // this reply. The expected result is a failure.
        QTest::newRow("a key named twice") << LYHttpAnswer::make(200, "{\"msg\":[1],\"msg\":\"\",\"error\":0}") << false;
        QTest::newRow("a login page") << LYHttpAnswer::make(200, "<html>login</html>", "text/html") << false;
        QTest::newRow("an empty reply") << LYHttpAnswer::make(200, QByteArray()) << false;
        QTest::newRow("connection closed") << LYHttpAnswer::close() << false;
    }
    void replyDecides()
    {
        QFETCH(LYHttpAnswer, answer);
        QFETCH(bool, success);
        Site site;
        QVERIFY(site.start());
        site.fake.server().setAnswer("POST", QStringLiteral("/room/my/update_room_name"), answer);
        Channel d;
        QVERIFY(site.loadAll(d));
        QSignalSpy finished(&d, &QDialog::finished);
        d.setOkEnabled(false);
        // Changing only the title makes exactly one update go out, so the answer under test alone
        // decides the outcome.
        d.setLiveInfo(setField(d.loadedSetting(), QStringLiteral("roomName"), QStringLiteral("x")), site.cookie());
        if (success) {
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(d.form()->pushButton_ok->isEnabled(), 60000);
            QCOMPARE(d.form()->label_tipMsg->text(), QStringLiteral("设置失败，请重试！~"));
            // The enabled button shows that the reply has been handled, so a count of zero here
            // means the dialog stayed open and not that it has yet to close.
            QCOMPARE(finished.count(), 0);
        }
    }

    // The dialog goes while its room page is still on its way.
    void closedWhileLoading()
    {
        Site site;
        QVERIFY(site.start());
        site.fake.server().setAnswer(QStringLiteral("/5201314"), LYHttpAnswer::stall());
        auto *d = new Channel;
        QPointer<Channel> guard(d);
        d->show();
        d->initRtmpType(site.roomUrl(), site.cookie());
        // Closing makes sense as a test only once the server holds the request; earlier, the task
        // might not have started.
        QTRY_COMPARE_WITH_TIMEOUT(site.fake.server().requestCount(), 1, 60000);
        QTest::mouseClick(d->form()->pushButton_close, Qt::LeftButton);
        delete d;
        // Ends the stall after the dialog is gone, so the task wakes up with nobody to report to
        // instead of sitting until its time-out.
        site.fake.server().closeConnections();
        // The task ends without a dialog: nothing more is asked.
        QTRY_VERIFY_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount() == 0, 60000);
        // Had the task gone on as in a normal load, the column list would have been asked for and
        // the count would be 2.
        QCOMPARE(site.fake.server().requestCount(), 1);
    }
};

// The test class with its Q_OBJECT is defined in a source file, so the generated moc code is
// included below; without it the slots could not be found by name.
LY_TEST_MAIN(tst_DouyuLiveChannel)

#include "tst_DouyuLiveChannel.moc"
