// The channel dialog against the fake web host.
#include "LYCategoryButtons.h"
#include "LYChannelForm.h"
#include "LYFakeQuanminWeb.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYTranslation.h"
#include "QuanminLiveChannel.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

using LYTest::LYFakeQuanminWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

const QString kCookie = LYFakeQuanminWeb::cookieText();

// Opens the dialog's inherited form, chosen setting and first-level buttons to the tests for
// reading. It adds no behaviour, so what is tested is the dialog itself.
class Channel : public QuanminLiveChannel
{
public:
    Ui::LYBasicLiveChannel *form() const { return channelForm; }
    QString chosen() const { return chosenSetting; }
    QList<QPushButton *> buttons() const { return firstLevelButtons; }
};

// Looks up the expected text by its key, so the tests do not depend on the wording of a
// translation.
QString text(const QString &key)
{
    return LYTranslation::instance()->getTranlation(key);
}

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

// The look of a chosen tag button. The tests tell whether a button is chosen by comparing its
// style sheet with this text, so both must come from the same function.
QString selected()
{
    return LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, true);
}

// Builds a category list with ids from 1 to count: categories(2) gives ids 1 and 2 named 类1 and
// 类2.
QByteArray categories(int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{"id", i}, {"name", QStringLiteral("类%1").arg(i)}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

} // namespace

// Each test and data row gets a new fake host and services file. Most tests then set an answer if
// they need a special one, call open(), and compare the dialog's widgets and settings with what
// the host served or received.
class TestQuanminLiveChannel : public QObject
{
    Q_OBJECT

    LYFakeQuanminWeb *web = nullptr;
    LYTest::LYTempAppData *appData = nullptr;

    // The room address as the live-start record gives it: no scheme.
    QString roomUrl() const { return QUrl(web->webOrigin()).authority() + QStringLiteral("/8888"); }

    // Shows the dialog, starts loading and waits for stack page 0. The dialog is built on page 1
    // and changes to page 0 when loading has ended, with success or without, so tests of failures
    // use this helper too. Answers must be set before the call.
    void open(Channel &d, const QString &room)
    {
        d.show();
        QVERIFY(d.initRtmpType(room, kCookie));
        QTRY_COMPARE_WITH_TIMEOUT(d.form()->stackedWidget->currentIndex(), 0, 30000);
    }

private slots:
    void init()
    {
        web = new LYFakeQuanminWeb;
        QVERIFY(web->listen());
        appData = new LYTest::LYTempAppData;
        appData->writeServices({{QStringLiteral("quanmin.web"), web->webOrigin()}});
    }
    void cleanup()
    {
        delete web;
        web = nullptr;
        delete appData;
        appData = nullptr;
    }

    // Showing the dialog sends nothing: the requests start with initRtmpType. Until then it stays
    // on page 1, and no category level below the first is shown.
    void builtWithOneLevel()
    {
        Channel d;
        d.show();
        QCOMPARE(d.form()->stackedWidget->currentIndex(), 1);
        QCOMPARE(LYTest::LYChannelForm(&d).shownLowerLevels(), QStringList());
        QCOMPARE(d.form()->scrollArea->minimumHeight(), 250);
        QCOMPARE(web->web().requestCount(), 0);
    }

    // The list and the room page, both with the login cookie; the room's
    // title and category come preset.
    void loadsCategoriesAndRoom()
    {
        Channel d;
        open(d, roomUrl());
        const QList<LYHttpRequest> list = web->requests(QStringLiteral("/json/categories/list.json"));
        const QList<LYHttpRequest> room = web->requests(QStringLiteral("/8888"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(room.size(), 1);
        QCOMPARE(QString::fromUtf8(list.at(0).header("Cookie")).remove(QLatin1Char(' ')), kCookie);
        QCOMPARE(QString::fromUtf8(room.at(0).header("Cookie")).remove(QLatin1Char(' ')), kCookie);

        const QString title = QString::fromUtf8(LYFakeQuanminWeb::kTitle);
        QCOMPARE(d.form()->lineEdit_roomName->text(), title);
        QCOMPARE(field(d.loadedSetting(), QStringLiteral("roomName")), title);
        QCOMPARE(field(d.loadedSetting(), QStringLiteral("rtmpType")), QStringLiteral("2"));
        // The chosen setting starts out equal to the loaded one, so confirming without a click
        // keeps the room's category.
        QCOMPARE(field(d.chosen(), QStringLiteral("rtmpType")), QStringLiteral("2"));

        const QList<QPushButton *> buttons = d.buttons();
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(buttons.at(0)->text(), QStringLiteral("英雄联盟"));
        // A long name is cut to three characters and "...", and the tooltip keeps it whole. The
        // four characters of 英雄联盟 still fit uncut.
        QCOMPARE(buttons.at(1)->text(), QStringLiteral("绝地求..."));
        QCOMPARE(buttons.at(1)->toolTip(), QStringLiteral("绝地求生大逃杀"));
        QCOMPARE(buttons.at(0)->size(), QSize(60, 30));
        // The room's category starts chosen.
        QCOMPARE(buttons.at(1)->styleSheet(), selected());
        QVERIFY(buttons.at(0)->styleSheet() != selected());
    }

    // Six a row: the seventh opens the second row.
    void sixARow()
    {
        // Seven is the smallest count that needs a second row.
        web->setAnswer(QStringLiteral("/json/categories/list.json"),
                       LYHttpAnswer::make(200, categories(7), "application/json"));
        Channel d;
        open(d, roomUrl());
        auto *grid = qobject_cast<QGridLayout *>(d.form()->scrollAreaWidgetContents_4->layout());
        QVERIFY(grid);
        QCOMPARE(grid->horizontalSpacing(), 7);
        QCOMPARE(grid->verticalSpacing(), 7);
        // The row and column spans are not checked, so one variable takes both.
        int row = -1, column = -1, span = 0;
        // The sixth button, index 5, ends row 0 at column 5. The seventh, index 6, starts row 1 at
        // column 0. The points are written as column, then row.
        grid->getItemPosition(grid->indexOf(d.buttons().at(5)), &row, &column, &span, &span);
        QCOMPARE(QPoint(column, row), QPoint(5, 0));
        grid->getItemPosition(grid->indexOf(d.buttons().at(6)), &row, &column, &span, &span);
        QCOMPARE(QPoint(column, row), QPoint(0, 1));
    }

    void clickChoosesACategory()
    {
        Channel d;
        open(d, roomUrl());
        // Button 2 carries category id 3, while the room's preset category 2 is button 1. The
        // click must move both the setting and the highlight, leaving one button highlighted.
        QTest::mouseClick(d.buttons().at(2), Qt::LeftButton);
        QCOMPARE(field(d.chosen(), QStringLiteral("rtmpType")), QStringLiteral("3"));
        QCOMPARE(d.buttons().at(2)->styleSheet(), selected());
        QVERIFY(d.buttons().at(1)->styleSheet() != selected());
        // What was loaded stays as it was.
        QCOMPARE(field(d.loadedSetting(), QStringLiteral("rtmpType")), QStringLiteral("2"));
    }

    // A list that is missing or no array: the load-failure text, the dialog stays.
    void loadFailure_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::newRow("not found") << LYHttpAnswer::make(404, "gone");
        // A list wrapped in an object is valid JSON but still a failure, since the array has to be
        // the outermost value.
        QTest::newRow("an object") << LYHttpAnswer::make(200, "{\"list\":[]}", "application/json");
        // An empty list counts as a failure too, because it leaves nothing to choose from.
        QTest::newRow("empty array") << LYHttpAnswer::make(200, "[]", "application/json");
        // The second "id" would be usable, yet a repeated key makes the whole list invalid.
        QTest::newRow("a key named twice")
            << LYHttpAnswer::make(200, "[{\"id\":[1],\"id\":1,\"name\":\"a\"}]", "application/json");
        QTest::newRow("closed") << LYHttpAnswer::close();
    }
    void loadFailure()
    {
        QFETCH(LYHttpAnswer, answer);
        web->setAnswer(QStringLiteral("/json/categories/list.json"), answer);
        Channel d;
        open(d, roomUrl());
        // Loading has ended here, as open() returns on page 0. The failure shows in the tip label
        // and in the absence of buttons.
        QCOMPARE(d.form()->label_tipMsg->text(), text(QStringLiteral("LYLoadDataFailed")));
        QVERIFY(!d.form()->label_tipMsg->isHidden());
        QVERIFY(d.isVisible());
        QVERIFY(d.buttons().isEmpty());
    }

    // A room page without the title or category: nothing preset.
    void roomPageWithoutSettings()
    {
        // Only the room page is replaced. The category list still loads, so its three buttons
        // appear, but none is highlighted and the loaded setting is an empty string rather than an
        // object with empty values.
        web->setAnswer(QStringLiteral("/8888"), LYHttpAnswer::make(200, "<html></html>", "text/html"));
        Channel d;
        open(d, roomUrl());
        QCOMPARE(d.form()->lineEdit_roomName->text(), QString());
        QCOMPARE(d.loadedSetting(), QString());
        QCOMPARE(d.buttons().size(), 3);
        for (QPushButton *b : d.buttons())
            QVERIFY(b->styleSheet() != selected());
    }

    // A room address off the platform's site is fetched without the login.
    void roomPageElsewhereGetsNoCookie()
    {
        Channel d;
        // "localhost" leads to the same fake server under another host name. The request therefore
        // arrives and can be inspected, while its host does not count as the platform's site. The
        // address brings its own scheme, so it is used as given.
        open(d, QStringLiteral("http://localhost:%1/8888").arg(web->web().port()));
        const QList<LYHttpRequest> room = web->requests(QStringLiteral("/8888"));
        QCOMPARE(room.size(), 1);
        QVERIFY(!room.at(0).hasHeader("Cookie"));
        QCOMPARE(web->requests(QStringLiteral("/json/categories/list.json")).size(), 1);
    }

    void roomPageUrl_data()
    {
        QTest::addColumn<QString>("roomUrl");
        QTest::addColumn<QString>("page");
        QTest::newRow("no scheme: the web host's") << "www.quanmin.tv/8888" << "http://www.quanmin.tv/8888";
        QTest::newRow("a scheme of its own") << "https://www.quanmin.tv/8888" << "https://www.quanmin.tv/8888";
        QTest::newRow("none") << "" << "";
    }
    void roomPageUrl()
    {
        QFETCH(QString, roomUrl);
        QFETCH(QString, page);
        QCOMPARE(QuanminLiveChannel::roomPageUrl(roomUrl), page);
    }

    // Only one JSON object whose "error" is empty, zero or absent applies.
    void isApplied_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("applied");
        QTest::newRow("no error") << "{\"data\":{}}" << true;
        QTest::newRow("empty error") << "{\"error\":\"\"}" << true;
        QTest::newRow("error 0") << "{\"error\":0}" << true;
        // A null error is treated like an absent one.
        QTest::newRow("error null") << "{\"error\":null}" << true;
        QTest::newRow("error text") << "{\"error\":\"标题违规\"}" << false;
        QTest::newRow("error number") << "{\"error\":403}" << false;
        // A value of true is neither empty nor zero, so it means refusal, as do other texts and
        // numbers.
        QTest::newRow("error true") << "{\"error\":true}" << false;
        QTest::newRow("empty reply") << "" << false;
        QTest::newRow("not JSON") << "<html>ok</html>" << false;
        // The last "error" is 0, which alone would mean success. The repeated key makes the reply
        // invalid, and an invalid reply is a refusal.
        QTest::newRow("a key named twice") << "{\"error\":[1],\"error\":0}" << false;
        // Valid JSON is not enough: the reply has to be an object.
        QTest::newRow("an array") << "[]" << false;
    }
    void isApplied()
    {
        QFETCH(QString, reply);
        QFETCH(bool, applied);
        QCOMPARE(QuanminLiveChannel::isApplied(reply), applied);
    }

    // The change goes out as the web API's room texts and room update, with
    // the login cookie; the reply decides.
    void apply_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::addColumn<bool>("applied");
        QTest::newRow("applied") << LYHttpAnswer::make(200, "{\"error\":\"\"}", "application/json") << true;
        QTest::newRow("refused") << LYHttpAnswer::make(200, "{\"error\":\"no\"}", "application/json") << false;
        QTest::newRow("refused by number") << LYHttpAnswer::make(200, "{\"error\":1}", "application/json") << false;
        QTest::newRow("not JSON") << LYHttpAnswer::make(200, "<html>", "text/html") << false;
        QTest::newRow("transfer failed") << LYHttpAnswer::close() << false;
    }
    void apply()
    {
        QFETCH(LYHttpAnswer, answer);
        QFETCH(bool, applied);
        web->setAnswer(QStringLiteral("/room/update"), answer);
        Channel d;
        open(d, roomUrl());
        d.setOkEnabled(false);
        const QString title = QStringLiteral("新标题 & #2");
        // The title is put into the JSON text without escaping, so it must not hold a quote or
        // backslash. Its "&" and "#" check that it reaches the request body unchanged.
        d.setLiveInfo(QStringLiteral("{\"roomName\":\"%1\",\"rtmpType\":\"3\"}").arg(title), kCookie);
        QTRY_COMPARE_WITH_TIMEOUT(web->requests(QStringLiteral("/room/update")).size(), 1, 30000);
        // The new setting holds just a name and a category. The intro sent with the update has to
        // come from the host, which takes this one view request.
        QCOMPARE(web->requests(QStringLiteral("/room/view")).size(), 1);
        const LYHttpRequest update = web->requests(QStringLiteral("/room/update")).at(0);
        QCOMPARE(QString::fromUtf8(update.header("Cookie")).remove(QLatin1Char(' ')), kCookie);
        QCOMPARE(update.queryItems().queryItemValue(QStringLiteral("uid")),
                 QString::fromLatin1(LYFakeQuanminWeb::kCookieUid));
        // Decoding gives back the page address with its "#", which shows that it was sent encoded
        // inside the query.
        QCOMPARE(update.queryItems().queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded),
                 web->webOrigin() + QStringLiteral("/my/#/liveset/"));
        const QJsonObject p = QJsonDocument::fromJson(update.body).object().value("p").toObject();
        QCOMPARE(p.value("title").toString(), title);
        QCOMPARE(p.value("categoryId").toString(), QStringLiteral("3"));
        QCOMPARE(p.value("intro").toString(), QString::fromUtf8(LYFakeQuanminWeb::kIntro));
        // The wait above ends when the request reaches the host, which may be before the reply has
        // been handled. The outcome is therefore checked on its own, against the row's flag.
        LY_VERIFY_CHANNEL_OUTCOME(&d, applied);
    }
};

LY_TEST_MAIN(TestQuanminLiveChannel)
#include "tst_QuanminLiveChannel.moc"
