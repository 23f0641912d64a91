/*
 * Fills the channel dialog from the anchor page and keeps the chosen category up to date. The page
 * is loaded in the background, tabsOf() splits its HTML into tabs and items, and initRtmpTypeGui()
 * builds one button per tab and one stack page per tab for its items. The category is kept in
 * chosenSetting, which clicks, typed text and the page's own values all change through
 * setRtmpType(). The typed field and the marked item exclude each other, which textChange() and
 * chooseItem() see to.
 */
#include "ChushouLiveChannel.h"

#include "ChushouAnchorPage.h"
#include "ChushouWebAddress.h"
#include "LYHtmlText.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "LYTranslation.h"
#include "LYWebRequest.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <string>

namespace {

const QString kRtmpType = QStringLiteral("rtmpType");
constexpr int kTabColumns = 4;
constexpr int kItemColumns = 6;

// The patterns match the markup character for character, double spaces included. The class text
// alone tells the selected tab from the others, so a tab matches one of the two patterns, not
// both.
const QString kFirstTab = QStringLiteral("<span class=\"sign_tab_items  select_item \" style=\"width: 131px;\" >(.+?)</span>");
const QString kOtherTab = QStringLiteral("<span class=\"sign_tab_items \" style=\"width: 131px;\" >(.+?)</span>");
const QString kItem = QStringLiteral("<span class=\"sign_item_text\" >(.+?)</span>");
const QString kBlockStart = QStringLiteral("id=\"hot_sign_container\"");
const QString kBlockEnd = QStringLiteral("<div class=\"input_livesign\"");
const QString kDivOpen = QStringLiteral("<div");
const QString kDivClose = QStringLiteral("</div>");

QString loadPage(const QString &url, const QString &cookie)
{
    if (url.isEmpty()) {
        LY_SLOG << "channel: no anchor page (services.ini chushou.web)";
        return QString();
    }
    // The login cookie goes only to the platform's own site.
    const LYWebRequest::Reply page =
        LYWebRequest::get(url, LYWebRequest::siteCookie(url, ChushouWebAddress::siteDomain(), cookie));
    if (!page.ok())
        LY_SLOG << "channel: anchor page failed:" << page.error;
    return page.body;
}

// The items of each tab, one block after the other, between the hot-sign
// container and the live-sign input (less the markup that closes them).
QString categoryBlock(const QString &html)
{
    const int h = html.indexOf(kBlockStart);
    const int l = html.indexOf(kBlockEnd);
    // The start mark is 23 characters long, so h + 24 is one character past it. The 72 is those 24
    // plus 48 dropped before the end mark: with h = 100 and l = 1000 the block is 828 characters,
    // from 124 up to, but not including, 952 = l - 48.
    const int length = l - h - 72;
    if (h < 0 || l < 0 || length <= 0)
        return QString();
    return html.mid(h + 24, length);
}

} // namespace

ChushouLiveChannel::ChushouLiveChannel(QWidget *parent)
    : LYBasicLiveChannel(parent)
    , tabButtons(firstLevelButtons, LYCategoryButtons::ColumnLook)
    , itemButtons(secondLevelButtons, LYCategoryButtons::TagLook)
{
    ChushouWebAddress::registerAddresses();
    channelForm->gridLayout_Button->setHorizontalSpacing(3);
    channelForm->gridLayout_Button->setAlignment(Qt::AlignTop);
    categoryStack = new QStackedWidget;
    channelForm->scrollArea->setWidget(categoryStack);
    channelForm->scrollArea->setMinimumHeight(250);
    hideLowerLevels();
    // Connected last, so nothing done while the form is set up reaches textChange().
    connect(channelForm->lineEdit_defineGameName, &QLineEdit::textChanged, this, &ChushouLiveChannel::textChange);
}

// The stack belongs to the scroll area and goes with the form.
ChushouLiveChannel::~ChushouLiveChannel() = default;

QString ChushouLiveChannel::rtmpType() const
{
    return LYResolveJson::instance()->getString(chosenSetting, kRtmpType);
}

void ChushouLiveChannel::setRtmpType(const QString &type)
{
    LYResolveJson::instance()->setString(chosenSetting, kRtmpType, type);
}

void ChushouLiveChannel::setChannelData(QString roomName, QString rtmpType)
{
    channelForm->lineEdit_roomName->setText(roomName);
    setRtmpType(rtmpType);
}

bool ChushouLiveChannel::initRtmpType(QString url, QString cookie)
{
    // The first function runs in the background and therefore holds copies and no widget; the
    // second one fills the form.
    runTask([url, cookie]() { return loadPage(url, cookie); }, [this](const QString &html) { initRtmpTypeGui(html); });
    return true;
}

QList<ChushouLiveChannel::Tab> ChushouLiveChannel::tabsOf(const QString &html)
{
    QList<Tab> tabs;
    const QString first = LYResolveJson::instance()->regexFrom(html, kFirstTab);
    if (first.isEmpty())
        return tabs;
    // The selected tab's name goes first, and the item blocks are then paired with the names by
    // position.
    QStringList names{first};
    names += LYHtmlText::allMatches(html, kOtherTab);
    QString block = categoryBlock(html);
    for (const QString &name : qAsConst(names)) {
        Tab tab{name, {}};
        // Each round takes the text from the next opening div to the next closing one, then cuts
        // the block behind it. A div nested among the items would end the block early and shift
        // the following tabs. Names left over once the blocks run out get an empty item list.
        const int open = block.indexOf(kDivOpen);
        const int close = block.indexOf(kDivClose);
        if (open >= 0 && close > open)
            tab.items = LYHtmlText::allMatches(block.mid(open, close - open), kItem);
        block = close < 0 ? QString() : block.mid(close + kDivClose.size());
        tabs.append(tab);
    }
    return tabs;
}

void ChushouLiveChannel::initRtmpTypeGui(QString html)
{
    const QList<Tab> tabs = tabsOf(html);
    if (tabs.isEmpty()) {
        resetPage();
        setErrorText(LYTranslation::instance()->getTranlation(QStringLiteral("LYLoadDataFailed")));
        return;
    }
    // A title or category on the page replaces what setChannelData() put in; an empty one leaves
    // it alone.
    const QString title = ChushouAnchorPage::title(html);
    if (!title.isEmpty())
        channelForm->lineEdit_roomName->setText(title);
    const QString game = ChushouAnchorPage::game(html);
    if (!game.isEmpty())
        setRtmpType(game);

    // Read after the page's category was stored, so that one is the one marked.
    const QString current = rtmpType();
    bool matched = false;
    for (int i = 0; i < tabs.size(); ++i) {
        QPushButton *tabButton = tabButtons.addButton(channelForm->gridLayout_Button, i, kTabColumns, tabs.at(i).name);
        auto *page = new QWidget;
        // Pages are added in tab order to an empty stack, so page i belongs to tab i;
        // setCurrentIndex() here and in chooseTab() relies on this.
        categoryStack->addWidget(page);
        QGridLayout *grid = LYCategoryButtons::makeGrid(page, 16, 7, Qt::AlignTop);
        const QStringList &items = tabs.at(i).items;
        for (int k = 0; k < items.size(); ++k) {
            const QString item = items.at(k);
            QPushButton *button = itemButtons.addButton(grid, k, kItemColumns, item);
            // A category listed under two tabs is marked in both, and the later tab is the one
            // shown.
            if (item == current) {
                LY_SLOG << "-------------set Style-------------";
                tabButton->setStyleSheet(LYCategoryButtons::styleSheet(LYCategoryButtons::ColumnLook, true));
                button->setStyleSheet(LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, true));
                categoryStack->setCurrentIndex(i);
                matched = true;
            }
            connect(button, &QPushButton::clicked, this, [this, button, item]() { chooseItem(button, item); });
        }
        connect(tabButton, &QPushButton::clicked, this, [this, tabButton, i]() { chooseTab(tabButton, i); });
    }
    if (!matched) {
        LY_SLOG << "---------set defineGameName----------";
        // If this changes the field it triggers textChange(), which stores the same category again
        // and leaves the items unmarked.
        channelForm->lineEdit_defineGameName->setText(current);
    }
    channelForm->stackedWidget->setCurrentIndex(0);
}

void ChushouLiveChannel::chooseItem(QPushButton *button, const QString &item)
{
    // Clearing the typed category deselects every item: mark this one after.
    channelForm->lineEdit_defineGameName->clear();
    itemButtons.choose(button);
    LY_SLOG << item;
    // Has to follow the clear() above: clearing a typed text runs textChange(), which stores an
    // empty category.
    setRtmpType(item);
}

void ChushouLiveChannel::chooseTab(QPushButton *button, int index)
{
    // Switching tabs changes only what is shown; the chosen category stays.
    tabButtons.choose(button);
    categoryStack->setCurrentIndex(index);
    LY_SLOG << "show";
}

void ChushouLiveChannel::textChange(QString text)
{
    LY_SLOG << text;
    setRtmpType(text);
    itemButtons.choose(nullptr);
}
