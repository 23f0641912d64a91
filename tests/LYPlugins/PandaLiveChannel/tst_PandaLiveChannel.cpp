/*
 * Drives the channel dialog against a loopback fake of the web host, from loading the room's
 * settings page to posting what the user changed. Each test gets its own fake and settings folder,
 * sets any special answer, and then opens a dialog, since opening sends the requests. Loading asks
 * for the user's room first and for that room's settings page second; the title, category and
 * buttons come from the page. Applying compares the wanted setting with the loaded one and posts
 * only the differences, so a test has to finish loading before it calls setLiveInfo().
 */
#include "LYCategoryButtons.h"
#include "LYChannelForm.h"
#include "LYFakePandaWeb.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYTranslation.h"
#include "PandaLiveChannel.h"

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

#include <memory>

using LYTest::LYFakePandaWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

const QString kCookie = QStringLiteral("I=r%3D77;SESSCYPHP=sess42;monitor_count=2;");

// Makes the form, the present choice and the category buttons readable for the tests, and changes
// nothing in how the dialog behaves.
class Channel : public PandaLiveChannel
{
public:
    Ui::LYBasicLiveChannel *form() const { return channelForm; }
    QString chosen() const { return chosenSetting; }
    QList<QPushButton *> buttons() const { return firstLevelButtons; }
};

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

// Messages are compared through their translation key, so the tests do not depend on the language
// in use.
QString text(const QString &key)
{
    return LYTranslation::instance()->getTranlation(key);
}

// The mark is nothing but a style sheet: a button counts as chosen when its sheet is exactly the
// one for the chosen look.
bool isChosen(QPushButton *b)
{
    return b->styleSheet() == LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, true);
}

// Uses the same two keys as the setting the dialog loads, which is what it is compared with.
QString setting(const QString &roomName, const QString &type)
{
    return QJsonDocument(QJsonObject{{"roomName", roomName}, {"rtmpType", type}}).toJson(QJsonDocument::Compact);
}

} // namespace

class TestPandaLiveChannel : public QObject
{
    Q_OBJECT

    // Made afresh for every test function.
    std::unique_ptr<LYFakePandaWeb> web;
    std::unique_ptr<LYTest::LYTempAppData> appData;

    // Answers for the fake must be set before this is called. Page 0 is shown once loading has
    // ended, whether it worked or not, so a test still has to check the outcome. A failed check in
    // here leaves only this helper; the calling test runs on.
    void open(Channel &d)
    {
        d.show();
        QVERIFY(d.initRtmpType(kCookie));
        QTRY_COMPARE_WITH_TIMEOUT(d.form()->stackedWidget->currentIndex(), 0, 30000);
    }

private slots:
    void init()
    {
        web.reset(new LYFakePandaWeb);
        // The fake must be listening before its origin is written into the settings below.
        QVERIFY(web->listen());
        appData.reset(new LYTest::LYTempAppData);
        appData->writeServices({{QStringLiteral("panda.web"), web->origin()}});
    }
    void cleanup()
    {
        web.reset();
        appData.reset();
    }

    void builtWithOneLevel()
    {
        Channel d;
        // Page 1 is what the dialog shows until loading ends; open() waits for the change to page
        // 0.
        QCOMPARE(d.form()->stackedWidget->currentIndex(), 1);
        QCOMPARE(LYTest::LYChannelForm(&d).shownLowerLevels(), QStringList());
        QCOMPARE(d.form()->scrollArea->minimumHeight(), 250);
        // Building the dialog sends nothing; the requests start with initRtmpType().
        QCOMPARE(web->server().requestCount(), 0);
    }

    // The user request names the room, whose settings page gives the title,
    // the present category and the list; both requests carry the cookie.
    void loadsTheSettingsPage()
    {
        Channel d;
        open(d);
        const QList<LYHttpRequest> requests = web->server().requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).path, QStringLiteral("/ajax_get_myinfo"));
        QCOMPARE(requests.at(1).path, QStringLiteral("/setting"));
        // This number comes from the first answer, so the settings page cannot be asked for before
        // the user request is done.
        QCOMPARE(requests.at(1).query, QStringLiteral("roomid=") + QLatin1String(LYFakePandaWeb::kRoomId));
        for (const LYHttpRequest &r : requests)
            QCOMPARE(QString::fromUtf8(r.header("Cookie")).remove(QLatin1Char(' ')), kCookie);

        QCOMPARE(d.form()->lineEdit_roomName->text(), QString::fromUtf8(LYFakePandaWeb::kTitle));
        // Compared as objects, so the order of the keys in the text does not matter.
        QCOMPARE(QJsonDocument::fromJson(d.loadedSetting().toUtf8()).object(),
                 (QJsonObject{{"roomName", QString::fromUtf8(LYFakePandaWeb::kTitle)}, {"rtmpType", "lol"}}));
        QCOMPARE(field(d.chosen(), QStringLiteral("rtmpType")), QStringLiteral("lol"));

        const QList<QPushButton *> buttons = d.buttons();
        QCOMPARE(buttons.size(), 7);
        // Names of up to 4 characters whole, longer ones cut, all as tips.
        QCOMPARE(buttons.at(0)->text(), QStringLiteral("英雄联盟"));
        // This name has seven characters: the button shows the first three and "...", and the tip
        // has the whole name.
        QCOMPARE(buttons.at(6)->text(), QStringLiteral("绝地求..."));
        QCOMPARE(buttons.at(6)->toolTip(), QStringLiteral("绝地求生大逃杀"));
        QCOMPARE(buttons.at(0)->size(), QSize(60, 30));
        auto *grid = qobject_cast<QGridLayout *>(d.form()->scrollAreaWidgetContents_4->layout());
        QVERIFY(grid);
        QCOMPARE(grid->horizontalSpacing(), 7);
        QCOMPARE(grid->verticalSpacing(), 7);
        int row = -1, column = -1, span = 0;
        // The grid has six columns, so button i sits in row i / 6 and column i % 6: button 6
        // starts row 1, and button 5 ends row 0. The spans are not looked at, so one variable
        // takes both.
        grid->getItemPosition(grid->indexOf(buttons.at(6)), &row, &column, &span, &span);
        QCOMPARE(QPoint(column, row), QPoint(0, 1));
        grid->getItemPosition(grid->indexOf(buttons.at(5)), &row, &column, &span, &span);
        QCOMPARE(QPoint(column, row), QPoint(5, 0));
        QVERIFY(isChosen(buttons.at(0)));
        for (QPushButton *b : buttons.mid(1))
            QVERIFY(!isChosen(b));

        // A click moves the mark and the choice.
        QTest::mouseClick(buttons.at(3), Qt::LeftButton);
        QVERIFY(isChosen(buttons.at(3)));
        QVERIFY(!isChosen(buttons.at(0)));
        QCOMPARE(field(d.chosen(), QStringLiteral("rtmpType")), QStringLiteral("hwzb"));
        // A click leaves the loaded setting as the page gave it. It has to stay so, being what a
        // later change is measured against.
        QCOMPARE(field(d.loadedSetting(), QStringLiteral("rtmpType")), QStringLiteral("lol"));
    }

    // A page without the title or the present category leaves them unset;
    // one without categories shows the load failure.
    void incompletePages_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("loaded");
        // More script follows the list, so the dialog has to find where the list ends and cannot
        // take the rest of the text.
        const QByteArray list = "var LIVE_TYPES = " + QJsonDocument(LYFakePandaWeb::defaultCategories()).toJson(QJsonDocument::Compact) + ",\n x=1;";
        QTest::newRow("no title, no category") << "<html><script>" + list + "</script></html>" << true;
        // The name "lol" is there to be read, but without its end marker it counts as missing, and
        // no button is marked.
        QTest::newRow("category with no end marker")
            << "<html><script>var c = {\"classification\":{\"ename\":\"lol\"}};" + list + "</script></html>" << true;
        // A title alone is not enough: with an empty list there is nothing to choose, and loading
        // counts as failed.
        QTest::newRow("no categories") << LYFakePandaWeb::settingsPage(QStringLiteral("t"), QJsonArray(), "lol") << false;
        QTest::newRow("not a page") << QByteArray() << false;
    }
    void incompletePages()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, loaded);
        web->server().setAnswer("/setting", LYHttpAnswer::make(200, page, "text/html"));
        Channel d;
        open(d);
        if (loaded) {
            QCOMPARE(d.buttons().size(), 7);
            QVERIFY(d.form()->lineEdit_roomName->text().isEmpty());
            QVERIFY(d.chosen().isEmpty());
            for (QPushButton *b : d.buttons())
                QVERIFY(!isChosen(b));
            // A missing title or category is no error, so no message may show.
            QVERIFY(d.form()->label_tipMsg->isHidden());
        } else {
            QVERIFY(d.buttons().isEmpty());
            QCOMPARE(d.form()->label_tipMsg->text(), text(QStringLiteral("LYLoadDataFailed")));
            // OK is off after a failed load, so nothing can be posted without a loaded setting.
            QVERIFY(!d.form()->pushButton_ok->isEnabled());
        }
    }

    // What changed is posted, each in a request of its own, with the token
    // and the value encoded; the dialog closes when all were applied.
    void applies_data()
    {
        QTest::addColumn<QString>("roomName");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("bodies");
        QTest::addColumn<bool>("applied");
        const QString title = QString::fromUtf8(LYFakePandaWeb::kTitle);
        const QString token = QStringLiteral("token=") + QLatin1String(LYFakePandaWeb::kToken);
        const QByteArray ok = R"({"errno":0,"errmsg":"","data":""})";
        // The category equals the loaded one, so only the name is sent. Its space becomes %20 and
        // its "&" %26; left as it is, the "&" would begin a new field.
        QTest::newRow("title") << "新标题 & more" << "lol" << ok
                               << QStringList{token + "&name=%E6%96%B0%E6%A0%87%E9%A2%98%20%26%20more"} << true;
        QTest::newRow("category") << title << "pubg" << ok << QStringList{token + "&classification=pubg"} << true;
        // The name goes first and the category second, and the comparison of the bodies holds the
        // dialog to that order.
        QTest::newRow("both") << "t2" << "hwzb" << ok
                              << QStringList{token + "&name=t2", token + "&classification=hwzb"} << true;
        // Unlike the live start, this request takes a missing errno as success, and the next row
        // shows the same for the text "0".
        QTest::newRow("no errno, no errmsg") << "t2" << "lol" << QByteArray("{}") << QStringList{token + "&name=t2"}
                                             << true;
        QTest::newRow("errno as a text") << "t2" << "lol" << QByteArray(R"({"errno":"0"})")
                                         << QStringList{token + "&name=t2"} << true;
        // Either sign alone means failure: a message beside errno 0 here, an errno other than 0
        // with an empty message in the next row.
        QTest::newRow("errmsg") << "t2" << "lol" << QByteArray(R"({"errno":0,"errmsg":"too long"})")
                                << QStringList{token + "&name=t2"} << false;
        QTest::newRow("errno not 0") << "t2" << "lol" << QByteArray(R"({"errno":1001,"errmsg":""})")
                                     << QStringList{token + "&name=t2"} << false;
        QTest::newRow("not one JSON object") << "t2" << "lol" << QByteArray("<html>ok</html>")
                                             << QStringList{token + "&name=t2"} << false;
        QTest::newRow("empty answer") << "t2" << "lol" << QByteArray() << QStringList{token + "&name=t2"} << false;
        // If the second errno won, this would be a success; the doubled key makes the answer a
        // failure.
        QTest::newRow("a key named twice") << "t2" << "lol" << QByteArray(R"({"errno":[1],"errno":0})")
                                           << QStringList{token + "&name=t2"} << false;
    }
    void applies()
    {
        QFETCH(QString, roomName);
        QFETCH(QString, type);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, bodies);
        QFETCH(bool, applied);
        web->setLiveSetAnswer(answer);
        Channel d;
        open(d);
        // The dialog is loaded by now. The change is found by comparing with the page's title and
        // "lol", so the order of these two calls matters.
        d.setLiveInfo(setting(roomName, type), kCookie);
        LY_VERIFY_CHANNEL_OUTCOME(&d, applied);
        const QList<LYHttpRequest> posts = web->requests(QStringLiteral("/live_set"));
        QStringList sent;
        for (const LYHttpRequest &r : posts) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(QString::fromUtf8(r.header("Cookie")).remove(QLatin1Char(' ')), kCookie);
            sent << QString::fromUtf8(r.body);
        }
        // Equal lists mean equal number and order, so a post for an unchanged value fails the test
        // as well.
        QCOMPARE(sent, bodies);
    }

    // A failed transfer is a failure too; OK may then try again.
    void closedConnectionFails()
    {
        // Only the posts to this path are cut off; the requests that load the dialog get their
        // usual answers.
        web->server().setAnswer("POST", "/live_set", LYHttpAnswer::close());
        Channel d;
        open(d);
        d.setLiveInfo(setting(QStringLiteral("t2"), QStringLiteral("lol")), kCookie);
        QTRY_COMPARE_WITH_TIMEOUT(d.form()->label_tipMsg->text(), text(QStringLiteral("LYSetChannelFailed")), 30000);
        // The dialog stays open after the failure, so the user's input is not lost.
        QVERIFY(d.isVisible());
    }

    // A result that comes after the dialog closed is dropped.
    void lateResultIsDropped()
    {
        // The request is taken but not answered, which keeps it pending while the dialog closes.
        web->server().setAnswer("/setting", LYHttpAnswer::stall());
        {
            Channel d;
            d.show();
            // open() is no use here: it waits for page 0, which the stalled answer keeps from
            // coming.
            d.initRtmpType(kCookie);
            // Closing earlier could come before the settings request was sent, and there would be
            // no late result to drop.
            QTRY_COMPARE_WITH_TIMEOUT(web->requests(QStringLiteral("/setting")).size(), 1, 30000);
            d.close();
        }
        // The dialog object is already destroyed when the pending request ends here, so a result
        // handed to it would reach freed memory.
        web->server().closeConnections();
        // The wait runs the event loop so that the late result can come in. Nothing is compared
        // afterwards; the test passes by getting through this without a crash.
        QTest::qWait(200);
    }
};

LY_TEST_MAIN(TestPandaLiveChannel)
#include "tst_PandaLiveChannel.moc"
