// The channel dialog against the fake web host.
#include "HuomaoLiveChannel.h"
#include "LYCategoryButtons.h"
#include "LYChannelForm.h"
#include "LYFakeHuomaoWeb.h"
#include "LYLogCapture.h"
#include "LYResolveJson.h"
#include "LYSessionLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYTranslation.h"

#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>

#include <memory>

using LYTest::LYFakeHuomaoWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// Opens the dialog's inner state to the tests for reading: its form, the category chosen at the
// moment and the category buttons. It overrides nothing, so what the tests see is the behaviour of
// HuomaoLiveChannel itself.
class Channel : public HuomaoLiveChannel
{
public:
    Ui::LYBasicLiveChannel *form() const { return channelForm; }
    // The choice is kept as JSON text, and its rtmpType member is the gid of the chosen category.
    QString chosen() const { return LYResolveJson::instance()->getString(chosenSetting, QStringLiteral("rtmpType")); }
    QList<QPushButton *> buttons() const { return firstLevelButtons; }
};

// The expected look comes from the shared style helper, so a new colour there needs no change in
// these tests.
QString style(bool chosen)
{
    return LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, chosen);
}

// Looked up by key, so the checks hold for whichever language is loaded.
QString text(const char *key)
{
    return LYTranslation::instance()->getTranlation(QLatin1String(key));
}

using LYTest::gridCell;

// Builds the JSON text that setLiveInfo() takes, with the same two members that loadedSetting()
// gives back.
QString setting(const QString &title, const QString &gid)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"roomName", title}, {"rtmpType", gid}}).toJson());
}

} // namespace

// Every test gets a new temporary data folder and a new fake web host from init(), while the log
// capture lasts for the whole run. The loading tests go through open(), and the applying test
// calls setLiveInfo() directly. Both then compare what the dialog shows with what the fake host
// received.
class TestHuomaoLiveChannel : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYTest::LYLogCapture> output;
    std::unique_ptr<LYTest::LYTempAppData> appData;
    std::unique_ptr<LYFakeHuomaoWeb> web;

    // Built on each call because every test has its own host, and with it its own origin.
    QString settingsUrl() const { return web->webOrigin() + QStringLiteral("/myroom/roominfo"); }

    void open(Channel &d, const QString &cookie = LYFakeHuomaoWeb::cookieText())
    {
        d.show();
        QVERIFY(d.initRtmpType(settingsUrl(), cookie));
        // Loading goes on after initRtmpType() returns. Page 0 is the form, and it comes up after
        // a failed load too, so open() also serves the failure tests.
        QTRY_COMPARE_WITH_TIMEOUT(d.form()->stackedWidget->currentIndex(), 0, 30000);
    }

private slots:
    void initTestCase() { output = LYTest::captureSessionLog(); }
    void cleanupTestCase() { output.reset(); }
    void init()
    {
        appData.reset(new LYTest::LYTempAppData);
        web.reset(new LYFakeHuomaoWeb);
        // The host must listen before its origin is written to the services file, and both must be
        // done before a dialog is made.
        QVERIFY(web->listen());
        appData->writeServices({{QStringLiteral("huomao.web"), web->webOrigin()}});
    }
    void cleanup()
    {
        web.reset();
        appData.reset();
    }

    // The settings page with the cookie: the title and the current category
    // come preset; one button per category, six to a row, long names cut
    // with their whole name as tool tip.
    void loadsTheRoomSettings()
    {
        Channel d;
        // These two hold from construction on, before anything is loaded.
        QCOMPARE(d.form()->scrollArea->minimumHeight(), 250);
        QCOMPARE(LYTest::LYChannelForm(&d).shownLowerLevels(), QStringList());
        open(d);
        const auto requests = web->webRequests(QStringLiteral("/myroom/roominfo"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(QString::fromUtf8(requests.at(0).header("Cookie")), LYFakeHuomaoWeb::cookieText());
        QCOMPARE(d.form()->lineEdit_roomName->text(), QString::fromUtf8(LYFakeHuomaoWeb::kTitle));
        QCOMPARE(d.chosen(), QString::fromLatin1(LYFakeHuomaoWeb::kCategory));
        // Compared as parsed objects, so spacing and the order of members in the text do not
        // matter.
        QCOMPARE(QJsonDocument::fromJson(d.loadedSetting().toUtf8()).object(),
                 (QJsonObject{{"roomName", QString::fromUtf8(LYFakeHuomaoWeb::kTitle)}, {"rtmpType", LYFakeHuomaoWeb::kCategory}}));

        const auto categories = LYFakeHuomaoWeb::categories();
        QCOMPARE(d.buttons().size(), categories.size());
        for (int i = 0; i < categories.size(); ++i) {
            QPushButton *b = d.buttons().at(i);
            QCOMPARE(b->toolTip(), categories.at(i).first);
            QCOMPARE(b->styleSheet(), style(categories.at(i).second == QLatin1String(LYFakeHuomaoWeb::kCategory)));
            QCOMPARE(b->minimumSize(), QSize(60, 30));
            // Column first, then row: button 5 sits at (5, 0) and button 6 starts the next row at
            // (0, 1).
            QCOMPARE(gridCell(b), QPoint(i % 6, i / 6));
        }
        QCOMPARE(d.buttons().at(0)->text(), QStringLiteral("英雄联盟"));
        // A long name keeps its first three characters and gets three dots, while the four
        // characters of button 0 stay whole.
        QCOMPARE(d.buttons().at(4)->text(), QStringLiteral("绝地求..."));
    }

    // Clicking another category moves the choice; what was loaded stays.
    void clickMovesTheChoice()
    {
        Channel d;
        open(d);
        const QString loaded = d.loadedSetting();
        // Button 6 is the category with gid 27, which is not the one the page had preset.
        d.buttons().at(6)->click();
        QCOMPARE(d.chosen(), QStringLiteral("27"));
        // Goes over every button, since the one chosen before must also lose its chosen look.
        for (int i = 0; i < d.buttons().size(); ++i)
            QCOMPARE(d.buttons().at(i)->styleSheet(), style(i == 6));
        QCOMPARE(d.loadedSetting(), loaded);
    }

    // No categories to show: the form page with the load-failure text.
    void noCategories_data()
    {
        QTest::addColumn<QString>("cookie");
        QTest::addColumn<bool>("pageFails");
        QTest::newRow("logged out") << "tj_thisuid=1;" << false;
        QTest::newRow("page fails") << LYFakeHuomaoWeb::cookieText() << true;
    }
    void noCategories()
    {
        QFETCH(QString, cookie);
        QFETCH(bool, pageFails);
        // Set before open(), which sends the request. The cookie is good in this row, so the
        // failure comes from the transfer alone.
        if (pageFails)
            web->web().setAnswer(QStringLiteral("/myroom/roominfo"), LYHttpAnswer::close());
        Channel d;
        open(d, cookie);
        QVERIFY(d.buttons().isEmpty());
        QCOMPARE(d.form()->label_tipMsg->text(), text("LYLoadDataFailed"));
        QVERIFY(!d.form()->label_tipMsg->isHidden());
        // With no category to choose, there must be nothing to confirm.
        QVERIFY(!d.form()->pushButton_ok->isEnabled());
    }

    // A change sends the new title, then the room form with the page's
    // room, notice and introduction, the new title and category, every
    // value percent-encoded, with the cookie; the texts never reach the log.
    // The form's request going through closes the dialog, whatever the
    // platform answered; a failed transfer, or no settings page to keep the
    // notice from, leaves it open with the failure text.
    void applyTheChoice_data()
    {
        QTest::addColumn<QString>("cookie");
        QTest::addColumn<LYHttpAnswer>("formAnswer");
        // Counts both posts together, the title's and the room form's.
        QTest::addColumn<int>("posts");
        QTest::addColumn<bool>("closes");
        const QString cookie = LYFakeHuomaoWeb::cookieText();
        QTest::newRow("applied") << cookie << LYHttpAnswer::make(200, "{\"status\":true}") << 2 << true;
        QTest::newRow("refused answer still closes") << cookie << LYHttpAnswer::make(200, "{\"status\":false}") << 2 << true;
        // Still 2: the form's request reaches the host and is recorded before the transfer fails.
        QTest::newRow("form request fails") << cookie << LYHttpAnswer::close() << 2 << false;
        QTest::newRow("no settings page: nothing sent") << "tj_thisuid=1;" << LYHttpAnswer() << 0 << false;
    }
    void applyTheChoice()
    {
        QFETCH(QString, cookie);
        QFETCH(LYHttpAnswer, formAnswer);
        QFETCH(int, posts);
        QFETCH(bool, closes);
        web->setEditAnswer(formAnswer);
        // Each sign here would break a form body if sent raw: "&gid=1" would add a second gid
        // field. Encoded, the space becomes %20, & %26, = %3D, + %2B and % %25.
        const QString title = QStringLiteral("新 标题&gid=1+%");
        Channel d;
        d.show();
        output->clear();
        // No initRtmpType() comes first, so the dialog has to fetch the settings page itself to
        // get the room, notice and introduction it sends back.
        d.setLiveInfo(setting(title, QStringLiteral("25")), cookie);
        LY_VERIFY_CHANNEL_OUTCOME(&d, closes);
        const auto named = web->webRequests(QStringLiteral("/myroom/ShumNoomName"));
        const auto edited = web->webRequests(QStringLiteral("/myroom/editRoomInfo"));
        QCOMPARE(named.size() + edited.size(), posts);
        // Nothing was sent, so the at(0) calls below would have no request to read.
        if (posts == 0)
            return;
        QCOMPARE(named.at(0).body, QByteArray("room_name=") + QUrl::toPercentEncoding(title));
        // Compared byte for byte, so the order of the fields counts as well. The notice and
        // introduction go back as the page had them, decoded from their entities and then
        // percent-encoded.
        const QByteArray form = QByteArray("room_id=") + QUrl::toPercentEncoding(web->roomAddress())
            + "&channel=" + QUrl::toPercentEncoding(title)
            + "&notice=" + QUrl::toPercentEncoding(QString::fromUtf8(LYFakeHuomaoWeb::kNotice))
            + "&content=" + QUrl::toPercentEncoding(QString::fromUtf8(LYFakeHuomaoWeb::kContent)) + "&gid=25";
        QCOMPARE(edited.at(0).body, form);
        for (const LYHttpRequest &r : {named.at(0), edited.at(0)}) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(QString::fromUtf8(r.header("Cookie")), cookie);
            QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        }
        QCOMPARE(edited.at(0).header("X-Requested-With"), QByteArray("XMLHttpRequest"));
        QCOMPARE(edited.at(0).header("Referer"), (web->webOrigin() + QStringLiteral("/myroom/roominfo")).toUtf8());
        const QString log = output->text();
        // The first four characters of the notice are enough to find it, even if a log line held
        // only its beginning.
        for (const QString &secret : {title, QString::fromUtf8(LYFakeHuomaoWeb::kNotice).left(4),
                                      QString::fromLatin1(LYFakeHuomaoWeb::kSession)})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
    }
};

// The dialog is a widget, and Qt needs a QApplication before the first widget is made.
LY_TEST_MAIN(TestHuomaoLiveChannel)
#include "tst_HuomaoLiveChannel.moc"
