// The channel dialog against the fake user centre.
#include "HuyaLiveChannel.h"
#include "LYCategoryButtons.h"
#include "LYChannelForm.h"
#include "LYFakeHuyaWeb.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYTranslation.h"

#include <QGridLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QUrl>

#include <memory>

using LYTest::LYFakeHuyaWeb;
using LYTest::LYHttpRequest;

namespace {

// The same text goes into the dialog and is compared with the Cookie header the fake centre
// recorded, so a header that was cut or re-encoded on the way fails the test.
const QString kCookie = LYFakeHuyaWeb::cookieText();

// Adds const accessors to the dialog and changes none of its behaviour. The button lists are
// returned by value, but the buttons still belong to the dialog, so a list must not outlive it.
class Channel : public HuyaLiveChannel
{
public:
    Ui::LYBasicLiveChannel *form() const { return channelForm; }
    // The choice is kept as JSON text, from which the game id is read under rtmpType.
    QString chosen() const { return LYResolveJson::instance()->getString(chosenSetting, QStringLiteral("rtmpType")); }
    QList<QPushButton *> tabs() const { return firstLevelButtons; }
    // One flat list across the categories. With 7, 1, 0 and 2 games the last category starts at
    // index 8.
    QList<QPushButton *> games() const { return secondLevelButtons; }
    QStackedWidget *stack() const { return gameStack; }
};

// Tests tell a chosen button from a plain one by comparing whole style sheets, so the look and the
// chosen flag must both match.
QString style(LYCategoryButtons::Look look, bool chosen)
{
    return LYCategoryButtons::styleSheet(look, chosen);
}

QString failedText()
{
    return LYTranslation::instance()->getTranlation(QStringLiteral("LYSetChannelFailed"));
}

using LYTest::gridCell;

} // namespace

// init() and cleanup() run around each test row, so answers and services set by one row do not
// reach the next.
class TestHuyaLiveChannel : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYTest::LYTempAppData> appData;
    // Declared after appData and therefore destroyed before it, the same order cleanup() uses.
    std::unique_ptr<LYFakeHuyaWeb> web;

    QString infoUrl() const
    {
        return web->centreOrigin() + QStringLiteral("/index.php?m=ProfileSetting&do=ajaxGetGameInfoNew");
    }

    // Shows the dialog, starts the request and waits for page 0. That page also comes up when the
    // answer is unreadable, so callers check the tabs or the message themselves. A failed check in
    // here leaves only this helper; the calling test runs on.
    void open(Channel &d)
    {
        d.show();
        // True is also expected in cookieStaysWithThePlatform(), where no request goes out, so it
        // does not show that one was sent.
        QVERIFY(d.initRtmpType(infoUrl(), kCookie));
        QTRY_COMPARE_WITH_TIMEOUT(d.form()->stackedWidget->currentIndex(), 0, 30000);
    }

private slots:
    // The order matters: the settings folder exists first, then the server listens, and after that
    // its origins are written as the configured services.
    void init()
    {
        appData.reset(new LYTest::LYTempAppData);
        web.reset(new LYFakeHuyaWeb);
        QVERIFY(web->listen());
        appData->writeServices({{QStringLiteral("huya.web"), web->webOrigin()},
                                {QStringLiteral("huya.usercentre"), web->centreOrigin()}});
    }
    void cleanup()
    {
        web.reset();
        appData.reset();
    }

    // The game information with the cookie: the title and the current game
    // come preset, its category's page shown; four tabs, games six to a row.
    void loadsTheGames()
    {
        Channel d;
        // Checked before open(), so these values come from construction and showing the games has
        // no part in them.
        QCOMPARE(d.form()->scrollArea->minimumHeight(), 250);
        QVERIFY(d.form()->label_2->isHidden() && d.form()->scrollArea_3->isHidden());
        open(d);
        const QList<LYHttpRequest> info = web->centreRequests(QStringLiteral("ajaxGetGameInfoNew"));
        QCOMPARE(info.size(), 1);
        QCOMPARE(QString::fromUtf8(info.at(0).header("Cookie")), kCookie);
        QCOMPARE(d.form()->lineEdit_roomName->text(), QString::fromUtf8(LYFakeHuyaWeb::kLiveDesc));
        QCOMPARE(d.chosen(), QString::fromLatin1(LYFakeHuyaWeb::kGameId));
        // Right after loading, the loaded setting and the current choice name the same game; they
        // can differ once the user clicks another one.
        const QString loaded = d.loadedSetting();
        QCOMPARE(LYResolveJson::instance()->getString(loaded, QStringLiteral("rtmpType")), QString::fromLatin1(LYFakeHuyaWeb::kGameId));
        QCOMPARE(LYResolveJson::instance()->getString(loaded, QStringLiteral("roomName")), QString::fromUtf8(LYFakeHuyaWeb::kLiveDesc));

        QCOMPARE(d.tabs().size(), 4);
        QCOMPARE(d.tabs().at(3)->text(), QStringLiteral("娱乐天地"));
        QCOMPARE(d.stack()->count(), 4);
        // The preset game belongs to the fourth category, so page 3 is raised and not the first
        // one.
        QCOMPARE(d.stack()->currentIndex(), 3);
        QCOMPARE(d.games().size(), 7 + 1 + 2);
        for (int i = 0; i < d.tabs().size(); ++i)
            QCOMPARE(d.tabs().at(i)->styleSheet(), style(LYCategoryButtons::ColumnLook, i == 3));
        // The preset game is the second of the last category: 7 + 1 + 0 games come before that
        // category, which puts it at index 9.
        for (int i = 0; i < d.games().size(); ++i)
            QCOMPARE(d.games().at(i)->styleSheet(), style(LYCategoryButtons::TagLook, i == 9));
        // The third category has no games: an empty page.
        QCOMPARE(d.stack()->widget(2)->findChildren<QPushButton *>().size(), 0);
        // Five characters or more are cut; four stay whole.
        QCOMPARE(d.games().at(2)->text(), QStringLiteral("地下城..."));
        // The button shows three characters and dots, so the tool tip is where the whole name of
        // six characters can still be read.
        QCOMPARE(d.games().at(2)->toolTip(), QStringLiteral("地下城与勇士"));
        QCOMPARE(d.games().at(1)->text(), QStringLiteral("穿越火线"));
        // The seventh game starts the second row.
        QCOMPARE(gridCell(d.games().at(5)), QPoint(5, 0));
        // The point holds column and row. Index 6 gives column 6 % 6 = 0 and row 6 / 6 = 1, while
        // index 5 still closes row 0.
        QCOMPARE(gridCell(d.games().at(6)), QPoint(0, 1));
    }

    // Clicking a tab shows its page; a game becomes the choice; OK sends it.
    void chooseAndSend()
    {
        Channel d;
        open(d);
        // Page 3 is up after loading, so going to page 0 is a real change.
        d.tabs().at(0)->click();
        QCOMPARE(d.stack()->currentIndex(), 0);
        QCOMPARE(d.tabs().at(0)->styleSheet(), style(LYCategoryButtons::ColumnLook, true));
        d.games().at(4)->click();
        QCOMPARE(d.chosen(), QStringLiteral("5"));
        // The choice is exclusive across categories: picking a game on the first page takes the
        // highlight from the preset one on the fourth.
        QCOMPARE(d.games().at(9)->styleSheet(), style(LYCategoryButtons::TagLook, false));
        // The spy has to be connected before the click, because click() emits at once and an
        // earlier signal would be lost.
        QSignalSpy sent(&d, &HuyaLiveChannel::sendType);
        d.form()->lineEdit_roomName->setText(QStringLiteral("新标题"));
        d.form()->pushButton_ok->click();
        QCOMPARE(sent.size(), 1);
        const QString record = sent.at(0).at(0).toString();
        QCOMPARE(LYResolveJson::instance()->getString(record, QStringLiteral("rtmpType")), QStringLiteral("5"));
        QCOMPARE(LYResolveJson::instance()->getString(record, QStringLiteral("roomName")), QStringLiteral("新标题"));
    }

    void unreadableInformationShowsTheError_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no gameType") << QByteArray(R"({"data":{"rtmpInfo":{"game_id":"1"}}})");
        QTest::newRow("not JSON") << QByteArray("<html>login</html>");
        // The second "data" is complete, so a parser that keeps the last of two equal keys would
        // show one tab. The repeated key must make the whole answer unreadable.
        QTest::newRow("a key named twice")
            << QByteArray(R"({"data":[1],"data":{"gameType":{"1":"a"},"gamelist":{"1":[{"gid":"1","game_name":"g"}]}}})");
    }
    void unreadableInformationShowsTheError()
    {
        QFETCH(QByteArray, body);
        // Set before open(), which sends the request that this body answers.
        web->setGameInfoAnswer(body);
        Channel d;
        open(d);
        QCOMPARE(d.tabs().size(), 0);
        QCOMPARE(d.form()->label_tipMsg->text(), LYTranslation::instance()->getTranlation(QStringLiteral("LYLoadDataFailed")));
    }

    // The change request carries both values percent-encoded and the cookie;
    // only "msg" "操作成功" closes the dialog.
    void changeCountsOnlyWithTheSuccessText_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("changed");
        QTest::newRow("success") << QByteArray(R"({"status":200,"msg":"操作成功"})") << true;
        QTest::newRow("other text") << QByteArray(R"({"status":200,"msg":"ok"})") << false;
        QTest::newRow("no msg") << QByteArray(R"({"status":200})") << false;
        // The right words outside a JSON "msg" do not count as success.
        QTest::newRow("not JSON") << QByteArray("操作成功") << false;
        QTest::newRow("a key named twice") << QByteArray(R"({"msg":[1],"msg":"操作成功"})") << false;
    }
    void changeCountsOnlyWithTheSuccessText()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, changed);
        web->setChangeAnswer(answer);
        Channel d;
        open(d);
        // The blank, the ampersand and the hash would break up or end the query if they were sent
        // as they are; encoded they become %20, %26 and %23.
        const QString title = QStringLiteral("唱歌 & 聊天 #1");
        d.setLiveInfo(QStringLiteral("{\"roomName\":\"%1\",\"rtmpType\":\"2135\"}").arg(title), kCookie);
        if (changed) {
            QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 30000);
        } else {
            // After a refusal the dialog stays open with OK enabled, so the user can try again.
            QTRY_COMPARE_WITH_TIMEOUT(d.form()->label_tipMsg->text(), failedText(), 30000);
            QVERIFY(d.isVisible());
            QVERIFY(d.form()->pushButton_ok->isEnabled());
        }
        const QList<LYHttpRequest> change = web->centreRequests(QStringLiteral("ajaxChangeLiveInfo"));
        QCOMPARE(change.size(), 1);
        // The whole query is compared, including the order of its parts: game_id comes from
        // rtmpType and live_desc from roomName.
        QCOMPARE(change.at(0).query.toLatin1(),
                 "m=ProfileSetting&do=ajaxChangeLiveInfo&game_id=2135&live_desc=" + QUrl::toPercentEncoding(title));
        QCOMPARE(QString::fromUtf8(change.at(0).header("Cookie")), kCookie);
    }

    // A user centre outside the web root's domain gets no cookie, no request.
    void cookieStaysWithThePlatform()
    {
        // Replaces the services from init(). The centre still points at the fake server, so a
        // request sent despite the foreign web root would be counted there.
        appData->writeServices({{QStringLiteral("huya.web"), QStringLiteral("https://www.example.com")},
                                {QStringLiteral("huya.usercentre"), web->centreOrigin()}});
        Channel d;
        open(d);
        d.setLiveInfo(QStringLiteral("{\"roomName\":\"t\",\"rtmpType\":\"1\"}"), kCookie);
        QTRY_COMPARE_WITH_TIMEOUT(d.form()->label_tipMsg->text(), failedText(), 30000);
        // Zero covers both steps, the game information asked for by open() and the change asked
        // for by setLiveInfo().
        QCOMPARE(web->centre().requestCount(), 0);
    }
};

LY_TEST_MAIN(TestHuyaLiveChannel)

#include "tst_HuyaLiveChannel.moc"
