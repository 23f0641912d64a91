/*
 * Tests the ZhanqiLiveChannel dialog from loading through choosing a game to sending the change.
 * The dialog reads a room page, which names the current game, and a settings page, which gives the
 * title and the list of games; from these it builds top-level buttons and pages of sub-game
 * buttons. Two records matter: loadedSetting() stays as loaded, while the chosen setting follows
 * the clicks. OK joins the chosen game with the typed title and emits it through sendType, and
 * setLiveInfo posts such a record as a form. Each test starts with a new server and new service
 * settings, and most use open() to reach a loaded dialog.
 */
#include "LYCategoryButtons.h"
#include "LYChannelForm.h"
#include "LYFakeHttpServer.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYTranslation.h"
#include "ZhanqiLiveChannel.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QUrlQuery>

using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// Written without spaces, because the tests strip spaces from the received header before
// comparing.
const QString kCookie = QStringLiteral("PHPSESSID=sess42;tj_uid=uid7;");
// The length matters: okChecks() expects 15 characters to be accepted and the first 14 of them to
// be refused.
const QString kTitle = QStringLiteral("今晚八点准时开播一起来看比赛吧"); // 15 characters

// Opens the dialog's inner widgets and choice to the tests and counts the runs of its OK handler.
class Channel : public ZhanqiLiveChannel
{
public:
    Ui::LYBasicLiveChannel *form() const { return channelForm; }
    QGridLayout *grid() const { return gameGrid; }
    QStackedWidget *pages() const { return gamePages; }
    QString chosen() const { return chosenSetting; }
    QList<QPushButton *> tops() const { return firstLevelButtons; }
    QList<QPushButton *> subs() const { return secondLevelButtons; }
    int okRuns = 0;
    // The handler is virtual, so a click reaches this override even through a connection made by
    // the base class. Counting here shows whether one click is handled once or twice.
    void on_pushButton_ok_clicked() override
    {
        ++okRuns;
        ZhanqiLiveChannel::on_pushButton_ok_clicked();
    }
};

// Expected messages are looked up by key, so the tests hold in whatever language is loaded.
QString text(const QString &key)
{
    return LYTranslation::instance()->getTranlation(key);
}

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

// An fid of "0" marks a top-level game; any other fid is the id of the top it belongs to.
QJsonObject game(const QString &id, const QString &fid, const QString &name)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("fid"), fid}, {QStringLiteral("name"), name}};
}

// Two tops: "网络游戏" (10) with two sub-games, "单机" (20) with none. An entry
// under top 10 with id "0" and one under an unknown top are shown nowhere.
QJsonArray standardGames()
{
    return QJsonArray{game("10", "0", "网络游戏"), game("101", "10", "英雄联盟"),
                      game("0", "10", "全部"),     game("102", "10", "地下城与勇士传奇"),
                      game("20", "0", "单机"),     game("301", "99", "孤儿")};
}

// Builds a page with the game list as a script assignment and the title as an input's value. The
// title goes into the attribute unescaped, so it must not contain a double quote.
QByteArray settingsPage(const QJsonArray &games, const QString &title = kTitle)
{
    QByteArray page = "<html><head><script>var oPageConfig = {};\noPageConfig.aGameList = ";
    page += QJsonDocument(games).toJson(QJsonDocument::Compact);
    page += ";\n</script></head><body><form>";
    // An empty title leaves out the whole input, not just its value.
    if (!title.isEmpty())
        page += "<input name=\"title\" data-type=\"title\" value=\"" + title.toUtf8() + "\">";
    page += "</form></body></html>";
    return page;
}

// An empty id leaves its keys out altogether, so a page can name a father and a child, a father
// alone, or no game.
QByteArray roomPage(const QString &father, const QString &child)
{
    QByteArray page = "<html><script>window.oPageConfig={\"roomId\":\"9527\"";
    if (!father.isEmpty())
        page += ",\"fatherGameId\":\"" + father.toUtf8() + "\",\"fatherGameName\":\"x\"";
    if (!child.isEmpty())
        page += ",\"childGameId\":\"" + child.toUtf8() + "\",\"childGameName\":\"y\"";
    page += "};</script></html>";
    return page;
}

LYHttpAnswer html(const QByteArray &body)
{
    return LYHttpAnswer::make(200, body, "text/html; charset=utf-8");
}

// Compares the complete style sheet, so the look must fit the kind of button: ColumnLook for tops,
// TagLook for sub-games. With the wrong look a chosen button would count as not chosen.
bool isChosen(QPushButton *b, LYCategoryButtons::Look look)
{
    return b->styleSheet() == LYCategoryButtons::styleSheet(look, true);
}

} // namespace

class TestZhanqiLiveChannel : public QObject
{
    Q_OBJECT

    LYFakeHttpServer *web = nullptr;
    // Server and settings are made anew for every test row, so neither requests nor service
    // entries carry over to the next.
    LYTest::LYTempAppData *appData = nullptr;

    // A dialog that has loaded the given pages.
    void open(Channel &d, const QByteArray &room, const QByteArray &settings)
    {
        // Answers are set before initRtmpType, which starts the requests.
        web->setAnswer("/9527", html(room));
        web->setAnswer("/user/anchor_setting", html(settings));
        d.show();
        QVERIFY(d.initRtmpType(web->urlText(QStringLiteral("/9527")), kCookie));
        // The dialog starts on page 1 and turns to page 0 when loading has ended. A failed load
        // ends there too, so this alone does not prove success.
        QTRY_COMPARE_WITH_TIMEOUT(d.form()->stackedWidget->currentIndex(), 0, 30000);
    }

private slots:
    void init()
    {
        web = new LYFakeHttpServer;
        QVERIFY(web->listen());
        appData = new LYTest::LYTempAppData;
        // Written before a test creates its dialog, so the dialog finds the address of the test
        // server.
        appData->writeServices({{QStringLiteral("zhanqi.web"), web->urlText(QString())}});
    }
    // Qt Test runs this after a failed test as well, so server and settings are released in either
    // case.
    void cleanup()
    {
        delete web;
        web = nullptr;
        delete appData;
        appData = nullptr;
    }

    void builtWithTwoLevels()
    {
        Channel d;
        QCOMPARE(d.form()->stackedWidget->currentIndex(), 1);
        QCOMPARE(d.form()->scrollAreaWidgetContents_4->layout(), d.grid());
        QCOMPARE(d.form()->scrollArea_2->widget(), d.pages());
        // The dialog is never shown here, so isVisible() would be false for every widget;
        // isHidden() tells which ones were hidden on purpose.
        QVERIFY(d.form()->label->isHidden());
        QVERIFY(d.form()->label_3->isHidden());
        QVERIFY(d.form()->scrollArea_3->isHidden());
        QVERIFY(d.form()->widget_define->isHidden());
    }

    void groupsGames()
    {
        // groupGames() takes each game as a JSON text of its own, so the array is split first.
        QStringList games;
        for (const QJsonValue &v : standardGames())
            games << QString::fromUtf8(QJsonDocument(v.toObject()).toJson());
        // Gives one group for each top, led by the top itself. Of the six entries, 10, 101 and 102
        // form the first group and 20 the second; the entry with id "0" and the one under the
        // unknown top 99 are dropped.
        const QList<QStringList> groups = ZhanqiLiveChannel::groupGames(games);
        QCOMPARE(groups.size(), 2);
        QStringList ids;
        for (const QString &e : groups.at(0))
            ids << field(e, QStringLiteral("id"));
        QCOMPARE(ids, (QStringList{"10", "101", "102"}));
        QCOMPARE(groups.at(1).size(), 1);
        QCOMPARE(field(groups.at(1).at(0), QStringLiteral("id")), QStringLiteral("20"));
    }

    // The room page names the game; the settings page the title and the list.
    void loadsRoomAndGames_data()
    {
        QTest::addColumn<QString>("father");
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("parentId");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("page");     // shown page of sub-games
        QTest::addColumn<int>("top");      // chosen top button, -1 none
        QTest::addColumn<int>("sub");      // chosen sub button, -1 none

        // Sub buttons are numbered through all pages: 0 is game 10, 1 is 101, 2 is 102 and 3 is
        // 20. Game 102 is therefore button 2 on page 0.
        QTest::newRow("sub-game known") << "10" << "102" << "10" << "102" << 0 << 0 << 2;
        // Without a child the father is the game itself: its id becomes 20 and its parentId "0".
        // Its own button is number 3, on page 1.
        QTest::newRow("only a top-level game") << "20" << "" << "0" << "20" << 1 << 1 << 3;
        // With no game the id stays empty, no button is marked and the first page is shown.
        QTest::newRow("no game") << "" << "" << "0" << "" << 0 << -1 << -1;
        // The unknown id 555 is kept in both records, but nothing is marked, not even top 10,
        // which is in the list.
        QTest::newRow("game not in the list") << "10" << "555" << "10" << "555" << 0 << -1 << -1;
    }

    void loadsRoomAndGames()
    {
        QFETCH(QString, father);
        QFETCH(QString, child);
        QFETCH(QString, parentId);
        QFETCH(QString, id);
        QFETCH(int, page);
        QFETCH(int, top);
        QFETCH(int, sub);

        Channel d;
        open(d, roomPage(father, child), settingsPage(standardGames()));

        QCOMPARE(d.form()->lineEdit_roomName->text(), kTitle);
        QCOMPARE(field(d.loadedSetting(), QStringLiteral("roomName")), kTitle);
        QCOMPARE(field(d.loadedSetting(), QStringLiteral("parentId")), parentId);
        QCOMPARE(field(d.loadedSetting(), QStringLiteral("id")), id);
        // The choice starts with the loaded game but without a title; the title stays in the line
        // edit until OK.
        QCOMPARE(field(d.chosen(), QStringLiteral("parentId")), parentId);
        QCOMPARE(field(d.chosen(), QStringLiteral("id")), id);
        QVERIFY(field(d.chosen(), QStringLiteral("roomName")).isEmpty());

        // Tops: 网络游戏, 单机; sub buttons: 网络游戏, 英雄联盟, 地下城..., 单机.
        QCOMPARE(d.tops().size(), 2);
        // Three buttons for the first group and one for the second, counted across both pages.
        QCOMPARE(d.subs().size(), 4);
        QCOMPARE(d.pages()->count(), 2);
        QCOMPARE(d.pages()->currentIndex(), page);
        for (int i = 0; i < d.tops().size(); ++i)
            QCOMPARE(isChosen(d.tops().at(i), LYCategoryButtons::ColumnLook), i == top);
        for (int i = 0; i < d.subs().size(); ++i)
            QCOMPARE(isChosen(d.subs().at(i), LYCategoryButtons::TagLook), i == sub);
        // The eight-character name is cut to its first three characters and dots; the tool tip
        // keeps the full name.
        QCOMPARE(d.subs().at(2)->text(), QStringLiteral("地下城..."));
        QCOMPARE(d.subs().at(2)->toolTip(), QStringLiteral("地下城与勇士传奇"));

        // Both pages were asked for with the login cookie (the room is on the web host).
        const QList<LYHttpRequest> requests = web->requests();
        // The room page is asked for first, then the settings page, and nothing else is loaded.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).path, QStringLiteral("/9527"));
        QCOMPARE(requests.at(1).path, QStringLiteral("/user/anchor_setting"));
        // Spaces are removed because a space after ";" makes no difference in a Cookie header.
        for (const LYHttpRequest &r : requests)
            QCOMPARE(QString::fromUtf8(r.header("Cookie")).remove(QLatin1Char(' ')), kCookie);
    }

    void gridPositions()
    {
        QJsonArray games;
        // Five tops and six sub-games are the smallest numbers that fill the first row and begin a
        // second one in each grid.
        for (int t = 1; t <= 5; ++t)
            games.append(game(QString::number(t), "0", QStringLiteral("顶%1").arg(t)));
        for (int s = 1; s <= 6; ++s)
            games.append(game(QString::number(100 + s), "1", QStringLiteral("子%1").arg(s)));
        Channel d;
        open(d, roomPage("1", "106"), settingsPage(games));

        int row = -1, column = -1, span = 0;
        // The tops stand four to a row: index 4 gives row 4 / 4 = 1 and column 4 % 4 = 0. The
        // spans are not needed, so both go into one variable.
        d.grid()->getItemPosition(d.grid()->indexOf(d.tops().at(4)), &row, &column, &span, &span);
        QCOMPARE(QPoint(column, row), QPoint(0, 1));
        // Page 0 holds the top itself and its six sub-games: the 7th is 子6.
        auto *pageGrid = qobject_cast<QGridLayout *>(d.pages()->widget(0)->layout());
        QVERIFY(pageGrid);
        QCOMPARE(pageGrid->count(), 7);
        QPushButton *seventh = d.subs().at(6);
        QCOMPARE(seventh->text(), QStringLiteral("子6"));
        // Sub-games stand six to a row, so index 6 gives row 1 and column 0. Positions count
        // within the page, where the top's own button takes the first place.
        pageGrid->getItemPosition(pageGrid->indexOf(seventh), &row, &column, &span, &span);
        QCOMPARE(QPoint(column, row), QPoint(0, 1));
        QVERIFY(isChosen(seventh, LYCategoryButtons::TagLook));
    }

    void clicksChooseGames()
    {
        Channel d;
        open(d, roomPage("10", "101"), settingsPage(standardGames()));

        // A top-level click turns the page only.
        QTest::mouseClick(d.tops().at(1), Qt::LeftButton);
        QCOMPARE(d.pages()->currentIndex(), 1);
        QVERIFY(isChosen(d.tops().at(1), LYCategoryButtons::ColumnLook));
        QVERIFY(!isChosen(d.tops().at(0), LYCategoryButtons::ColumnLook));
        // Browsing another top must not change the game that OK would send.
        QCOMPARE(field(d.chosen(), QStringLiteral("id")), QStringLiteral("101"));

        // The top's own button chooses the top itself.
        QTest::mouseClick(d.subs().at(3), Qt::LeftButton);
        QCOMPARE(field(d.chosen(), QStringLiteral("parentId")), QStringLiteral("0"));
        QCOMPARE(field(d.chosen(), QStringLiteral("id")), QStringLiteral("20"));
        QVERIFY(isChosen(d.subs().at(3), LYCategoryButtons::TagLook));
        // The mark moves: the button of game 101, chosen by the load, has lost it.
        QVERIFY(!isChosen(d.subs().at(1), LYCategoryButtons::TagLook));

        // Turns back to page 0 first, so that the sub-game clicked next is on the page being
        // shown.
        QTest::mouseClick(d.tops().at(0), Qt::LeftButton);
        QTest::mouseClick(d.subs().at(2), Qt::LeftButton);
        QCOMPARE(field(d.chosen(), QStringLiteral("parentId")), QStringLiteral("10"));
        QCOMPARE(field(d.chosen(), QStringLiteral("id")), QStringLiteral("102"));
        // The loaded record stays as loaded.
        QCOMPARE(field(d.loadedSetting(), QStringLiteral("id")), QStringLiteral("101"));
    }

    void loadFailure_data()
    {
        QTest::addColumn<LYHttpAnswer>("settings");
        QTest::newRow("no game list") << html("<html><body>nothing</body></html>");
        // An empty list is treated like a missing one, as there would be no game to choose.
        QTest::newRow("empty game list") << html(settingsPage(QJsonArray()));
        QTest::newRow("not found") << LYHttpAnswer::make(404, "gone");
        QTest::newRow("connection closed") << LYHttpAnswer::close();
    }

    void loadFailure()
    {
        QFETCH(LYHttpAnswer, settings);
        Channel d;
        // The room page is good in every row, so the failure comes from the settings page alone.
        web->setAnswer("/9527", html(roomPage("10", "101")));
        web->setAnswer("/user/anchor_setting", settings);
        d.show();
        // True only says that loading has begun; the failure shows later, in the dialog.
        QVERIFY(d.initRtmpType(web->urlText(QStringLiteral("/9527")), kCookie));
        QTRY_COMPARE_WITH_TIMEOUT(d.form()->stackedWidget->currentIndex(), 0, 30000);
        QCOMPARE(d.form()->label_tipMsg->text(), text(QStringLiteral("LYLoadDataFailed")));
        QVERIFY(!d.form()->label_tipMsg->isHidden());
        // With OK disabled, a dialog that has no games cannot send a setting.
        QVERIFY(!d.form()->pushButton_ok->isEnabled());
        QVERIFY(d.tops().isEmpty());
        // Stays empty although the room page did name game 101: half a load is not kept.
        QVERIFY(d.loadedSetting().isEmpty());
    }

    // The login cookie goes to the platform's own site only.
    void roomPageElsewhereGetsNoCookie()
    {
        LYFakeHttpServer elsewhere;
        QVERIFY(elsewhere.listen());
        elsewhere.setAnswer("/9527", html(roomPage("10", "101")));
        web->setAnswer("/user/anchor_setting", html(settingsPage(standardGames())));
        // The web host is entered as localhost and not through urlText() as in init(). Cookies are
        // matched by host name and not by port, so a different port alone would not tell two
        // servers apart.
        appData->writeServices({{QStringLiteral("zhanqi.web"),
                                 QStringLiteral("http://localhost:%1").arg(web->port())}});
        Channel d;
        d.show();
        d.initRtmpType(elsewhere.urlText(QStringLiteral("/9527")), kCookie);
        QTRY_COMPARE_WITH_TIMEOUT(d.form()->stackedWidget->currentIndex(), 0, 30000);
        // Each server receives exactly one request: the room page goes to the address given, the
        // settings page to the configured host.
        QCOMPARE(elsewhere.requestCount(), 1);
        QVERIFY(!elsewhere.lastRequest().hasHeader("Cookie"));
        QCOMPARE(web->requestCount(), 1);
        QVERIFY(web->lastRequest().hasHeader("Cookie"));
        // The room page still gave the game.
        QCOMPARE(field(d.loadedSetting(), QStringLiteral("id")), QStringLiteral("101"));
    }

    void okChecks_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("tip"); // empty: sent

        // One character short of the accepted length, to test the limit from below.
        const QString fourteen = kTitle.left(14);
        QTest::newRow("15 characters") << kTitle << true << QString();
        QTest::newRow("14 characters") << fourteen << true << text(QStringLiteral("LYPleaseRoomName"));
        QTest::newRow("empty title") << QString() << true << text(QStringLiteral("LYPleaseRoomName"));
        // The title is long enough here, so the message can only come from the missing game.
        QTest::newRow("nothing chosen") << kTitle << false << text(QStringLiteral("LYPleaseGameName"));
    }

    void okChecks()
    {
        QFETCH(QString, title);
        QFETCH(bool, loaded);
        QFETCH(QString, tip);

        Channel d;
        if (loaded)
            open(d, roomPage("10", "101"), settingsPage(standardGames()));
        else
            d.show();
        // Attached before the click, so the first emission is already counted.
        QSignalSpy sent(&d, &LYBasicLiveChannel::sendType);
        // Set after loading, because a load fills the line edit with the room's own title.
        d.form()->lineEdit_roomName->setText(title);
        QTest::mouseClick(d.form()->pushButton_ok, Qt::LeftButton);

        // A second connection to the same button would make this 2.
        QCOMPARE(d.okRuns, 1);
        if (tip.isEmpty()) {
            QCOMPARE(sent.count(), 1);
            const QString record = sent.at(0).at(0).toString();
            // The title comes from the line edit and the ids from the choice; OK brings the two
            // together in one record.
            QCOMPARE(field(record, QStringLiteral("roomName")), title);
            QCOMPARE(field(record, QStringLiteral("parentId")), QStringLiteral("10"));
            QCOMPARE(field(record, QStringLiteral("id")), QStringLiteral("101"));
            // No progress text; OK stays on.
            QVERIFY(d.form()->label_tipMsg->isHidden());
            QVERIFY(d.form()->pushButton_ok->isEnabled());
        } else {
            QCOMPARE(sent.count(), 0);
            QCOMPARE(d.form()->label_tipMsg->text(), tip);
            QVERIFY(!d.form()->label_tipMsg->isHidden());
        }

        // A second click is handled once more, not twice.
        QTest::mouseClick(d.form()->pushButton_ok, Qt::LeftButton);
        QCOMPARE(d.okRuns, 2);
        // An accepted setting is sent again by the second click, since OK stays enabled; a refused
        // one is still not sent.
        QCOMPARE(sent.count(), tip.isEmpty() ? 2 : 0);
    }

    void editBody_data()
    {
        QTest::addColumn<QString>("roomName");
        QTest::addColumn<QString>("parentId");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("body");

        // With parentId "0" the game is its own top, so gameId and gameId_0 both carry 20 and
        // there is no third id field.
        QTest::newRow("top-level game") << "abc" << "0" << "20"
                                        << "type=live&title=abc&gameId=20&gameId_0=20&announce=";
        // For a sub-game gameId_0 carries the parent 10, and a further field named after that
        // parent, gameId_10, carries the game 102.
        QTest::newRow("sub-game") << "abc" << "10" << "102"
                                  << "type=live&title=abc&gameId=102&gameId_0=10&gameId_10=102&announce=";
        // Every value encoded, each marker filled once: a title holding the
        // markers or the form's own characters stays one value.
        QTest::newRow("title with markers") << "%1 %2&x=1+y" << "0" << "7"
                                            << "type=live&title=%251%20%252%26x%3D1%2By&gameId=7&gameId_0=7&announce=";
        // Encoded as UTF-8: each of the two characters takes three bytes and so three percent
        // codes.
        QTest::newRow("Chinese title") << "你好" << "0" << "7"
                                       << "type=live&title=%E4%BD%A0%E5%A5%BD&gameId=7&gameId_0=7&announce=";
        // The parent id is used both as a value and inside a field name, and must be encoded in
        // both places; a bare "&" or "=" would add a field.
        QTest::newRow("ids with separators") << "t" << "1&a=b" << "2=3"
                                             << "type=live&title=t&gameId=2%3D3&gameId_0=1%26a%3Db"
                                                "&gameId_1%26a%3Db=2%3D3&announce=";
    }

    void editBody()
    {
        QFETCH(QString, roomName);
        QFETCH(QString, parentId);
        QFETCH(QString, id);
        QFETCH(QString, body);
        // Starts as an empty text; each setString call adds one key to the record.
        QString setting;
        LYResolveJson *json = LYResolveJson::instance();
        json->setString(setting, QStringLiteral("roomName"), roomName);
        json->setString(setting, QStringLiteral("parentId"), parentId);
        json->setString(setting, QStringLiteral("id"), id);
        QCOMPARE(ZhanqiLiveChannel::editBody(setting), body);
    }

    // Applied only when the platform says so; anything else is a failure
    // shown in the dialog, which stays open.
    void apply_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::addColumn<bool>("applied");

        const QByteArray type = "application/json; charset=utf-8";
        QTest::newRow("success") << LYHttpAnswer::make(200, R"({"code":0,"message":"修改成功"})", type) << true;
        // Code and message both differ from the successful answer; the dialog has to treat this as
        // a refusal.
        QTest::newRow("other message") << LYHttpAnswer::make(200, R"({"code":1,"message":"标题含有敏感词"})", type)
                                       << false;
        // Code 0 is not enough: without the success message, here and in the next row, the change
        // counts as not applied.
        QTest::newRow("empty message") << LYHttpAnswer::make(200, R"({"code":0,"message":""})", type) << false;
        QTest::newRow("no message") << LYHttpAnswer::make(200, R"({"code":0})", type) << false;
        // The right words outside a JSON object do not count either.
        QTest::newRow("not json") << LYHttpAnswer::make(200, "修改成功", type) << false;
        QTest::newRow("connection closed") << LYHttpAnswer::close() << false;
    }

    void apply()
    {
        QFETCH(LYHttpAnswer, answer);
        QFETCH(bool, applied);
        // Scripted for POST only, so the answer belongs to the edit request and not to the loading
        // of the pages.
        web->setAnswer("POST", "/api/anchor/live_user.editinfo", answer);
        Channel d;
        open(d, roomPage("10", "101"), settingsPage(standardGames()));
        // Drops the two loading requests, so that a count of 1 below means the edit request alone.
        web->clearRequests();
        QTest::mouseClick(d.subs().at(2), Qt::LeftButton);
        QString setting = d.chosen();
        // The title contains a space, "&" and "%", which would damage the form body if they were
        // not encoded.
        LYResolveJson::instance()->setString(setting, QStringLiteral("roomName"), QStringLiteral("新标题 & 100%"));

        d.setLiveInfo(setting, kCookie);
        QTRY_COMPARE_WITH_TIMEOUT(web->requestCount(), 1, 30000);
        const LYHttpRequest r = web->lastRequest();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/api/anchor/live_user.editinfo"));
        QCOMPARE(QString::fromUtf8(r.header("Cookie")).remove(QLatin1Char(' ')), kCookie);
        const QUrlQuery form(QString::fromLatin1(r.body));
        // Decoded fully, because the default form of queryItemValue leaves some characters, "%"
        // among them, percent-encoded.
        QCOMPARE(form.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded), QStringLiteral("新标题 & 100%"));
        QCOMPARE(form.queryItemValue(QStringLiteral("gameId")), QStringLiteral("102"));
        QCOMPARE(form.queryItemValue(QStringLiteral("gameId_0")), QStringLiteral("10"));
        // Game 102 was clicked under top 10, so the field name ends in the parent's id.
        QCOMPARE(form.queryItemValue(QStringLiteral("gameId_10")), QStringLiteral("102"));

        LY_VERIFY_CHANNEL_OUTCOME(&d, applied);
    }
};

// The .moc include that follows supplies the meta-object code of the test class declared above.
LY_TEST_MAIN(TestZhanqiLiveChannel)

#include "tst_ZhanqiLiveChannel.moc"
