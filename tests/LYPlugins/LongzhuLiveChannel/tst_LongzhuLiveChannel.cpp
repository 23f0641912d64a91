// The channel dialog: filled from the anchor-settings page of the fake host.
#include "LYCategoryButtons.h"
#include "LYChannelForm.h"
#include "LYFakeLongzhuWeb.h"
#include "LYModalDialogs.h"
#include "LYResolveJson.h"
#include "LYTestMain.h"
#include "LYTranslation.h"
#include "LongzhuLiveChannel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <memory>

using LYTest::LYFakeLongzhuWeb;
using LYTest::LYHttpAnswer;

namespace {

const QString kCookie = LYFakeLongzhuWeb::cookieText();

// Opens inherited members to the checks: the form, the button list in page order, and the category
// id, which is read out of the JSON text in chosenSetting.
class Channel : public LongzhuLiveChannel
{
public:
    Ui::LYBasicLiveChannel *form() const { return channelForm; }
    QString chosen() const { return LYResolveJson::instance()->getString(chosenSetting, QStringLiteral("rtmpType")); }
    QList<QPushButton *> buttons() const { return firstLevelButtons; }
};

QString text(const QString &key)
{
    return LYTranslation::instance()->getTranlation(key);
}

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

// Category ids count up from 21 in button order, so "22" marks the second button, provided that at
// least two categories are asked for.
QString page(const QString &checked, int categories)
{
    return QString::fromUtf8(LYFakeLongzhuWeb::settingsPage(QStringLiteral("今晚开黑"), checked, categories, false));
}

// Searches by tooltip because a long name is cut in the button's text but whole in its tip. The
// result is null while the buttons have not been built, which askChoice uses to tell when the page
// has loaded.
QPushButton *buttonWithTip(QWidget *dialog, const QString &tip)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->toolTip() == tip)
            return b;
    return nullptr;
}

} // namespace

class TestLongzhuLiveChannel : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYTest::LYLongzhuHosts> web;

private slots:
    // New hosts for every case, so request counts start at zero and a changed answer or category
    // count does not reach the next case.
    void init()
    {
        web.reset(new LYTest::LYLongzhuHosts);
        QVERIFY(web->listen());
    }
    void cleanup()
    {
        web.reset();
    }

    void builtWithOneCategoryLevel()
    {
        // No page is loaded here, so the form is seen just as the constructor leaves it.
        Channel d;
        QCOMPARE(LYTest::LYChannelForm(&d).shownLowerLevels(), QStringList());
        QCOMPARE(d.form()->scrollArea->minimumHeight(), 250);
    }

    // Thirteen categories: two full rows of six and one more; names of five
    // characters or more shortened; the page's title and checked category
    // replace what was pre-filled, and that category's button is drawn chosen.
    void filledFromThePage()
    {
        Channel d;
        // Title and category both differ from the page's, so the checks after loading can tell a
        // replaced value from one left over.
        d.setChannelData(QStringLiteral("旧标题"), QStringLiteral("25"));
        QCOMPARE(d.form()->lineEdit_roomName->text(), QStringLiteral("旧标题"));
        QCOMPARE(d.chosen(), QStringLiteral("25"));
        d.initRtmpTypeGui(page(QStringLiteral("22"), 13));

        QCOMPARE(d.form()->stackedWidget->currentIndex(), 0);
        QCOMPARE(d.form()->lineEdit_roomName->text(), QStringLiteral("今晚开黑"));
        QCOMPARE(d.chosen(), QStringLiteral("22"));
        const QList<QPushButton *> buttons = d.buttons();
        QCOMPARE(buttons.size(), 13);
        auto *grid = qobject_cast<QGridLayout *>(d.form()->scrollAreaWidgetContents_4->layout());
        QVERIFY(grid);
        QCOMPARE(grid->horizontalSpacing(), 7);
        QCOMPARE(grid->verticalSpacing(), 7);
        for (int k = 0; k < buttons.size(); ++k) {
            // The -1 start values make a button that is missing from the grid fail the row check,
            // since its position is then never filled in. For the last button, k = 12 gives row 2,
            // column 0.
            int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(grid->indexOf(buttons.at(k)), &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(row, k / 6);
            QCOMPARE(column, k % 6);
            QCOMPARE(buttons.at(k)->size(), QSize(60, 30));
            // Only k == 1 is drawn chosen: ids start at 21, so the checked 22 belongs to the
            // second button.
            QCOMPARE(buttons.at(k)->styleSheet(), LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, k == 1));
        }
        QCOMPARE(buttons.at(0)->text(), QStringLiteral("英雄联盟"));
        // Seven characters are cut to the first three and dots, while the four of the first button
        // stay whole. The tooltip keeps the full name.
        QCOMPARE(buttons.at(2)->text(), QStringLiteral("绝地求..."));
        QCOMPARE(buttons.at(2)->toolTip(), QStringLiteral("绝地求生大逃杀"));

        // A click chooses, OK hands title and category out.
        QSignalSpy sent(&d, &LongzhuLiveChannel::sendType);
        // The fourth button carries id 24. The click must also redraw the button chosen before, or
        // two would look chosen at once.
        buttons.at(3)->click();
        QCOMPARE(d.chosen(), QStringLiteral("24"));
        QCOMPARE(buttons.at(3)->styleSheet(), LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, true));
        QCOMPARE(buttons.at(1)->styleSheet(), LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, false));
        // The signal has arrived by the time click() returns, so the spy can be read without
        // waiting. The title sent is the one the page filled in, as nobody edited it.
        d.form()->pushButton_ok->click();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(field(sent.at(0).at(0).toString(), QStringLiteral("roomName")), QStringLiteral("今晚开黑"));
        QCOMPARE(field(sent.at(0).at(0).toString(), QStringLiteral("rtmpType")), QStringLiteral("24"));
    }

    // A page without categories (or none at all) shows the load failure;
    // what it says of title and category still counts.
    void pageWithoutCategories()
    {
        Channel d;
        // The appended input has no button, yet its 7 becomes the choice: the checked category is
        // read from the page text and not from the button list.
        d.initRtmpTypeGui(page(QStringLiteral("22"), 0) + QStringLiteral("<input value=\"7\"  checked />"));
        QVERIFY(d.buttons().isEmpty());
        QCOMPARE(d.form()->stackedWidget->currentIndex(), 0);
        QCOMPARE(d.form()->label_tipMsg->text(), text(QStringLiteral("LYLoadDataFailed")));
        QCOMPARE(d.form()->lineEdit_roomName->text(), QStringLiteral("今晚开黑"));
        QCOMPARE(d.chosen(), QStringLiteral("7"));
        // With no category to pick, OK stays disabled even though a title and an id were read.
        QVERIFY(!d.form()->pushButton_ok->isEnabled());
    }

    // The id is the value found a short way before the first "checked" in the text. The rows cover
    // which mark counts, what stands in for a missing one, and how far back the value may lie.
    void checkedCategory_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("checked");
        QTest::newRow("checked") << QStringLiteral("<input name=\"gameId\" value=\"31\"  checked />") << QStringLiteral("31");
        QTest::newRow("first checked counts")
            << QStringLiteral("<input value=\"31\"  checked /><input value=\"32\"  checked />") << QStringLiteral("31");
        // Without a mark the end of the text takes its place, so the value nearest the end, 9, is
        // returned.
        QTest::newRow("none: the page's end") << QStringLiteral("<p>long text before</p><input value=\"9\">")
                                              << QStringLiteral("9");
        // The class attribute pushes the value out of reach of the mark, so the result is empty
        // and not 31.
        QTest::newRow("too far before") << QStringLiteral("<input value=\"31\" class=\"far-too-long-here\" checked />")
                                        << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void checkedCategory()
    {
        QFETCH(QString, html);
        QFETCH(QString, checked);
        QCOMPARE(LongzhuLiveChannel::checkedCategoryOf(html), checked);
    }

    // The page is fetched in the background with the cookie; the buttons
    // come when it arrives. Without a page address the failure shows.
    void loadsThePage()
    {
        Channel d;
        // The true result only means that the loading was started: the call with an empty address
        // below returns true as well, and its failure shows only in the label.
        QVERIFY(d.initRtmpType(web->anchor().urlText(LYFakeLongzhuWeb::settingsPath()), kCookie));
        // Three is the number of categories the fake page has unless setCategories changes it.
        QTRY_COMPARE_WITH_TIMEOUT(d.buttons().size(), 3, 30000);
        QCOMPARE(web->anchor().requestCount(), 1);
        // Blanks are dropped because the header may space its pairs differently from kCookie.
        QCOMPARE(QString::fromUtf8(web->anchor().lastRequest().header("Cookie")).remove(QLatin1Char(' ')), kCookie);

        Channel none;
        QVERIFY(none.initRtmpType(QString(), kCookie));
        QTRY_COMPARE_WITH_TIMEOUT(none.form()->label_tipMsg->text(), text(QStringLiteral("LYLoadDataFailed")), 30000);
        // The count is still 1, so the empty address led to no request to the host.
        QCOMPARE(web->anchor().requestCount(), 1);
    }

    // The live start's question: the choice made, or "LYClose" twice when
    // the dialog was closed.
    void askChoice_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("closed") << false;
    }
    void askChoice()
    {
        QFETCH(bool, confirm);
        // The category clicked below is the fourth, id 24, so the default page of three would not
        // contain it and the wait for its button would not end.
        web->setCategories(6);
        // Must be set up before askChoice, which returns only once the dialog is closed. The
        // condition waits for a button of the loaded page, not just for the window, because the
        // buttons arrive later than the dialog does.
        LYTest::whenOpen([](QDialog *d) { return buttonWithTip(d, QStringLiteral("户外")) != nullptr; },
                         [confirm](QDialog *d) {
                             if (!confirm) {
                                 // Closes after the page has filled in a title and a category, so
                                 // the "LYClose" answer must win over values that are already
                                 // there.
                                 d->findChild<QPushButton *>(QStringLiteral("pushButton_close"))->click();
                                 return;
                             }
                             buttonWithTip(d, QStringLiteral("户外"))->click();
                             // The typed title replaces the page's own, and OK has to hand out the
                             // edited text.
                             d->findChild<QLineEdit *>(QStringLiteral("lineEdit_roomName"))->setText(QStringLiteral("新"));
                             d->findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
                         });
        const QString got =
            LongzhuLiveChannel::askChoice(web->anchor().urlText(LYFakeLongzhuWeb::settingsPath()), kCookie);
        QCOMPARE(field(got, QStringLiteral("roomName")), confirm ? QStringLiteral("新") : QStringLiteral("LYClose"));
        QCOMPARE(field(got, QStringLiteral("rtmpType")), confirm ? QStringLiteral("24") : QStringLiteral("LYClose"));
        // The dialog belongs to the call and must be gone once the answer is returned, whichever
        // way it was closed.
        QVERIFY(LYTest::openDialog() == nullptr);
    }
};

LY_TEST_MAIN(TestLongzhuLiveChannel)
#include "tst_LongzhuLiveChannel.moc"
