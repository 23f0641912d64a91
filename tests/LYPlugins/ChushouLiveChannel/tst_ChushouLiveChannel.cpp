// The channel dialog against the fake web host's anchor page.
#include "ChushouLiveChannel.h"
#include "LYCategoryButtons.h"
#include "LYChannelForm.h"
#include "LYChushouWebRig.h"
#include "LYFakeChushouWeb.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYTranslation.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>

#include <memory>

using LYTest::LYFakeChushouWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;
using Tab = LYTest::LYFakeChushouWeb::Tab;

namespace {

const QString kCookie = LYFakeChushouWeb::cookieText();

// Opens the dialog's inner state to the tests, read only and without changing its behaviour. It
// declares no signals or slots, so it needs no Q_OBJECT of its own.
class Channel : public ChushouLiveChannel
{
public:
    Ui::LYBasicLiveChannel *form() const { return channelForm; }
    // The choice is kept as a JSON text; its category is the rtmpType in it.
    QString chosen() const { return LYResolveJson::instance()->getString(chosenSetting, QStringLiteral("rtmpType")); }
    QList<QPushButton *> tabs() const { return firstLevelButtons; }
    QList<QPushButton *> items() const { return secondLevelButtons; }
    QStackedWidget *stack() const { return categoryStack; }
};

// Expected messages go through the same translation as the dialog's, so the tests hold in any
// language.
QString text(const QString &key)
{
    return LYTranslation::instance()->getTranlation(key);
}

// Whether a button is marked shows only in its style sheet, so tests compare that text with the
// one for the wanted look.
QString style(LYCategoryButtons::Look look, bool chosen)
{
    return LYCategoryButtons::styleSheet(look, chosen);
}

// Items' grids are their pages' layouts.
using LYTest::gridCell;

// Builds tabs with names that never repeat: with 5 tabs and 13 items in the first, that one holds
// 游0 to 游12 and the others one item each, 游100, 游200, 游300 and 游400.
QList<Tab> numberedTabs(int tabs, int itemsInFirst)
{
    QList<Tab> out;
    for (int i = 0; i < tabs; ++i) {
        Tab tab{QStringLiteral("分类%1").arg(i), {}};
        for (int k = 0; k < (i == 0 ? itemsInFirst : 1); ++k)
            tab.items << QStringLiteral("游%1").arg(i * 100 + k);
        out << tab;
    }
    return out;
}

} // namespace

// A test prepares the fake's page, builds a dialog and passes it to open, then reads the buttons
// or clicks them. The page has to be set up before open, because the dialog loads it just once.
class TestChushouLiveChannel : public QObject
{
    Q_OBJECT

    LYTest::LYChushouWebRig rig;

    QString anchorUrl() const { return rig.web->webOrigin() + QStringLiteral("/anchor/obs.htm"); }

    // Starts the load and waits until it is over. The dialog shows page 1 while loading and page 0
    // afterwards, also when the load failed, so a return from here doesn't mean that there are
    // tabs. A check that fails in here leaves only this helper, not the test that called it.
    void open(Channel &d, const QString &url)
    {
        d.show();
        QVERIFY(d.initRtmpType(url, kCookie));
        QTRY_COMPARE_WITH_TIMEOUT(d.form()->stackedWidget->currentIndex(), 0, 30000);
    }

    // The fake's page without the running broadcast's category, so that the
    // category the dialog was given stands.
    QByteArray pageWithoutGame(const QList<Tab> &tabs) const
    {
        // Renaming the marker is enough: the dialog then finds no running category in the page to
        // put in place of the one it was given.
        return LYFakeChushouWeb::anchorPage(rig.web->webOrigin(), false, tabs)
            .replace("liveStatusGameName", "liveStatusOther");
    }

private slots:
    void init() { QVERIFY(rig.start()); }
    void cleanup() { rig.stop(); }

    void builtWithOneRowOfTabs()
    {
        Channel d;
        d.show();
        // Page 1 is the state before any load, which open relies on to see the change to 0.
        QCOMPARE(d.form()->stackedWidget->currentIndex(), 1);
        // The casts give the list one element type, since labels and scroll areas differ.
        for (QWidget *w : {static_cast<QWidget *>(d.form()->label_2), static_cast<QWidget *>(d.form()->scrollArea_2),
                           static_cast<QWidget *>(d.form()->label_3), static_cast<QWidget *>(d.form()->scrollArea_3)})
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
        QCOMPARE(d.form()->scrollArea->minimumHeight(), 250);
        // The first scroll area holds the stack with one page per tab, which is why the other
        // labels and areas can stay hidden.
        QCOMPARE(d.form()->scrollArea->widget(), static_cast<QWidget *>(d.stack()));
        QCOMPARE(d.form()->gridLayout_Button->horizontalSpacing(), 3);
        // Building and showing the dialog sends nothing; the load begins with initRtmpType.
        QCOMPARE(rig.web->web().requestCount(), 0);
    }

    // The anchor page with the login cookie: its title and its running
    // category come preset, that category's tab and item marked and its page
    // shown.
    void loadsThePage()
    {
        Channel d;
        open(d, anchorUrl());
        const QList<LYHttpRequest> pages = rig.web->requests(QStringLiteral("/anchor/obs.htm"));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(QString::fromUtf8(pages.at(0).header("Cookie")).remove(QLatin1Char(' ')), kCookie);
        QCOMPARE(d.form()->lineEdit_roomName->text(), QString::fromUtf8(LYFakeChushouWeb::kTitle));
        QCOMPARE(d.chosen(), QString::fromUtf8(LYFakeChushouWeb::kGame));

        QCOMPARE(d.tabs().size(), 3);
        // The buttons of all tabs stand in one list, tab after tab: 3, 2 and 2 make 7, so index 3
        // is the first item of the second tab.
        QCOMPARE(d.items().size(), 7);
        QCOMPARE(d.stack()->count(), 3);
        QCOMPARE(d.tabs().at(0)->text(), QStringLiteral("热门"));
        QCOMPARE(d.tabs().at(0)->styleSheet(), style(LYCategoryButtons::ColumnLook, true));
        QCOMPARE(d.tabs().at(1)->styleSheet(), style(LYCategoryButtons::ColumnLook, false));
        QCOMPARE(d.items().at(0)->styleSheet(), style(LYCategoryButtons::TagLook, true));
        QCOMPARE(d.items().at(1)->styleSheet(), style(LYCategoryButtons::TagLook, false));
        QCOMPARE(d.stack()->currentIndex(), 0);
        // Names of five characters or more are cut, with the whole as tip.
        QCOMPARE(d.items().at(1)->text(), QStringLiteral("王者荣耀"));
        // Seven characters are cut to the first three and three dots, while the four of the item
        // before fit whole.
        QCOMPARE(d.items().at(2)->text(), QStringLiteral("绝地求..."));
        QCOMPARE(d.items().at(2)->toolTip(), QStringLiteral("绝地求生大逃杀"));
        // The running category is listed in a tab, so the field for a typed one stays empty.
        QVERIFY(d.form()->lineEdit_defineGameName->text().isEmpty());
    }

    // Four tabs to a row, six items to a row, each tab's items on its own page.
    void layout()
    {
        // Five tabs and thirteen items are the fewest that start a second row of tabs and a third
        // row of items.
        rig.web->setTabs(numberedTabs(5, 13));
        Channel d;
        open(d, anchorUrl());
        QCOMPARE(d.tabs().size(), 5);
        // Points hold the column first and the row second: the fifth tab wraps to column 0 of row
        // 1.
        const QList<QPoint> tabCells{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(gridCell(d.tabs().at(i), d.form()->gridLayout_Button), tabCells.at(i));
        // Thirteen items in the first tab and one in each of the other four.
        QCOMPARE(d.items().size(), 13 + 4);
        QCOMPARE(gridCell(d.items().at(5)), QPoint(5, 0));
        // Index 6 is the seventh item: six fill row 0, so it starts row 1, and index 12 starts row
        // 2 in the same way.
        QCOMPARE(gridCell(d.items().at(6)), QPoint(0, 1));
        QCOMPARE(gridCell(d.items().at(12)), QPoint(0, 2));
        QCOMPARE(d.items().at(12)->parentWidget(), d.stack()->widget(0));
        // The list goes on with the second tab at index 13, whose parent is the next page, so rows
        // are counted anew for each tab.
        QCOMPARE(d.items().at(13)->parentWidget(), d.stack()->widget(1));
        QCOMPARE(d.items().at(16)->parentWidget(), d.stack()->widget(4));
    }

    // The category the dialog starts from is marked where a tab lists it;
    // otherwise it stands in the field for a typed category.
    void presetCategory_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("tab");
        // Three items in the first tab and two in the second put 户外 at index 5, the first of the
        // third tab, whose index is 2.
        QTest::newRow("on the third tab") << QStringLiteral("户外") << 5 << 2;
        // No index equals -1, so the loops below then expect every button unmarked.
        QTest::newRow("not listed") << QStringLiteral("我的世界") << -1 << -1;
    }
    void presetCategory()
    {
        QFETCH(QString, type);
        QFETCH(int, item);
        QFETCH(int, tab);
        rig.web->setAnchorPage(pageWithoutGame(LYFakeChushouWeb::defaultTabs()));
        Channel d;
        // The given category must be set before the load, which looks for it among the tabs.
        d.setChannelData(QStringLiteral("标题"), type);
        open(d, anchorUrl());
        QCOMPARE(d.chosen(), type);
        for (int i = 0; i < d.items().size(); ++i)
            QCOMPARE(d.items().at(i)->styleSheet(), style(LYCategoryButtons::TagLook, i == item));
        for (int i = 0; i < d.tabs().size(); ++i)
            QCOMPARE(d.tabs().at(i)->styleSheet(), style(LYCategoryButtons::ColumnLook, i == tab));
        // With the category in no tab, the first page is shown although its tab isn't marked.
        QCOMPARE(d.stack()->currentIndex(), qMax(0, tab));
        QCOMPARE(d.form()->lineEdit_defineGameName->text(), item < 0 ? type : QString());
    }

    // Typing a category unmarks every item and makes the text the choice;
    // clicking an item empties the field and makes the item's whole name the
    // choice; clicking a tab shows its page. OK sends title and category.
    void chooseAndSend()
    {
        Channel d;
        open(d, anchorUrl());
        QSignalSpy sent(&d, &ChushouLiveChannel::sendType);
        // Setting the text from code sends textChanged but not textEdited, so the dialog has to
        // listen to the former for this to reach the choice.
        d.form()->lineEdit_defineGameName->setText(QStringLiteral("自定义"));
        QCOMPARE(d.chosen(), QStringLiteral("自定义"));
        for (QPushButton *b : d.items())
            QCOMPARE(b->styleSheet(), style(LYCategoryButtons::TagLook, false));

        d.tabs().at(1)->click();
        QCOMPARE(d.stack()->currentIndex(), 1);
        QCOMPARE(d.tabs().at(1)->styleSheet(), style(LYCategoryButtons::ColumnLook, true));
        QCOMPARE(d.tabs().at(0)->styleSheet(), style(LYCategoryButtons::ColumnLook, false));

        // The item is on the first page while the second is shown; click works on an enabled
        // button even if it can't be seen. Emptying the field is a text change too, and it must
        // not wipe the choice just made.
        d.items().at(2)->click();
        QVERIFY(d.form()->lineEdit_defineGameName->text().isEmpty());
        // The button shows only a cut name, so the choice can't be taken from its text.
        QCOMPARE(d.chosen(), QStringLiteral("绝地求生大逃杀"));
        QCOMPARE(d.items().at(2)->styleSheet(), style(LYCategoryButtons::TagLook, true));

        d.form()->lineEdit_roomName->setText(QStringLiteral("新标题"));
        d.form()->pushButton_ok->click();
        QCOMPARE(sent.size(), 1);
        // The signal carries one JSON text with both values.
        const QString record = sent.at(0).at(0).toString();
        LYResolveJson *json = LYResolveJson::instance();
        QCOMPARE(json->getString(record, QStringLiteral("roomName")), QStringLiteral("新标题"));
        QCOMPARE(json->getString(record, QStringLiteral("rtmpType")), QStringLiteral("绝地求生大逃杀"));
    }

    // No tabs to show: the page failed, came without a login, or there is no
    // web host. The form shows the load failure.
    void loadFailure_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("no selected tab") << 0;
        QTest::newRow("not found") << 1;
        QTest::newRow("connection closed") << 2;
        QTest::newRow("no web host") << 3;
    }
    void loadFailure()
    {
        QFETCH(int, mode);
        // The page itself loads well here; with no tab marked as selected, no tabs are found, and
        // that counts as a failed load.
        if (mode == 0)
            rig.web->setAnchorPage(LYFakeChushouWeb::anchorPage(rig.web->webOrigin(), false, LYFakeChushouWeb::defaultTabs())
                                   .replace("select_item", "other_item"));
        if (mode == 1)
            rig.web->web().setAnswer(QStringLiteral("/anchor/obs.htm"), LYHttpAnswer::make(404, "gone"));
        if (mode == 2)
            rig.web->web().setAnswer(QStringLiteral("/anchor/obs.htm"), LYHttpAnswer::close());
        // Only the last mode changes the address: with no web host configured there is none to
        // give, and the dialog gets an empty one.
        QString url = anchorUrl();
        if (mode == 3) {
            rig.appData->writeServices({{QStringLiteral("chushou.web"), QString()}});
            url.clear();
        }
        Channel d;
        open(d, url);
        QCOMPARE(d.form()->label_tipMsg->text(), text(QStringLiteral("LYLoadDataFailed")));
        // OK stays disabled, so no choice can be sent from a form that never had its categories.
        QVERIFY(!d.form()->pushButton_ok->isEnabled());
        QVERIFY(d.tabs().isEmpty());
    }

    // The login cookie goes only to the platform's own site.
    void cookieStaysOnTheSite()
    {
        Channel d;
        // The request goes to the fake's port under the name localhost and does arrive, which the
        // count shows; only the cookie is held back because of the address.
        open(d, QStringLiteral("http://localhost:%1/anchor/obs.htm").arg(rig.web->web().port()));
        QCOMPARE(rig.web->requests(QStringLiteral("/anchor/obs.htm")).size(), 1);
        QVERIFY(!rig.web->requests(QStringLiteral("/anchor/obs.htm")).at(0).hasHeader("Cookie"));
    }

    // The tabs and items of pages that lack parts of the markup.
    void tabsOfPages_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("items");
        const QList<Tab> tabs = LYFakeChushouWeb::defaultTabs();
        // The page is only scanned as text, so its host never has to exist.
        const QByteArray page = LYFakeChushouWeb::anchorPage(QStringLiteral("http://h"), false, tabs);
        const QStringList names{QStringLiteral("热门"), QStringLiteral("网游"), QStringLiteral("娱乐")};
        QTest::newRow("whole") << page << names << QList<int>{3, 2, 2};
        // Names and items come from different parts of the page: without the container the names
        // remain and each tab has an empty list.
        QTest::newRow("no container") << QByteArray(page).replace("hot_sign_container", "x") << names
                                      << QList<int>{0, 0, 0};
        QTest::newRow("no input block") << QByteArray(page).replace("input_livesign", "x") << names
                                        << QList<int>{0, 0, 0};
        // Only the third block loses its opening tag. Blocks belong to tabs by position, so the
        // first two keep their items and the third tab is left with none.
        QTest::newRow("more tabs than blocks")
            << LYFakeChushouWeb::anchorPage(QStringLiteral("http://h"), false, tabs).replace(
                   "<div class=\"sign_items\"><span class=\"sign_item_text\" >户外", "<p><span class=\"sign_item_text\" >户外")
            << names << QList<int>{3, 2, 0};
        // Without a selected tab there are no names, and then no tabs at all, even though the item
        // blocks are still in the page.
        QTest::newRow("no selected tab") << QByteArray(page).replace("select_item", "x") << QStringList()
                                         << QList<int>();
    }
    void tabsOfPages()
    {
        QFETCH(QByteArray, page);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, items);
        const QList<ChushouLiveChannel::Tab> tabs = ChushouLiveChannel::tabsOf(QString::fromUtf8(page));
        // Equal sizes are checked first, so the lookups by index in the loop stay in range.
        QCOMPARE(tabs.size(), names.size());
        for (int i = 0; i < tabs.size(); ++i) {
            QCOMPARE(tabs.at(i).name, names.at(i));
            QCOMPARE(int(tabs.at(i).items.size()), items.at(i));
        }
    }
};

// The dialogs above are widgets, which Qt allows only once a QApplication exists, so the main made
// here has to provide one.
LY_TEST_MAIN(TestChushouLiveChannel)
#include "tst_ChushouLiveChannel.moc"
