/*
 * Fills the channel dialog from the settings page and turns the user's picks into a small JSON
 * choice. initRtmpType loads the page and passes its HTML to initRtmpTypeGui, which sets the title
 * and builds the category buttons. The picked category lives in chosenSetting under "rtmpType": a
 * pre-fill, the page's checked entry and a button click each write it, and the last write counts.
 * askChoice wraps this in a modal run and returns what sendType delivered.
 */
#include "LongzhuLiveChannel.h"

#include "LYCurlSimple.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "LYTranslation.h"
#include "LongzhuLiveStart.h"

#include <QGridLayout>
#include <QPushButton>

#include <string>

namespace {

const QString kRoomName = QStringLiteral("roomName");
const QString kRtmpType = QStringLiteral("rtmpType");
const QString kClosed = QStringLiteral("LYClose");
constexpr int kColumns = 6;

// Returns an empty page without an address; initRtmpTypeGui then finds no categories and shows the
// load error.
QString load(const QString &url, const QString &cookie)
{
    if (url.isEmpty()) {
        LY_SLOG << "channel: no settings page (services.ini longzhu.anchor)";
        return QString();
    }
    LYCurlSimple curl;
    const QString page = curl.GetSimple(url, cookie.toUtf8().toStdString(), nullptr);
    if (curl.lastError() != CURLE_OK)
        LY_SLOG << "channel: settings page request failed:" << curl.lastErrorString();
    return page;
}

} // namespace

LongzhuLiveChannel::LongzhuLiveChannel(QWidget *parent)
    : LYBasicLiveChannel(parent)
    , categoryButtons(firstLevelButtons, LYCategoryButtons::TagLook)
{
    useOneCategoryLevel();
}

LongzhuLiveChannel::~LongzhuLiveChannel() = default;

// Call this before the page arrives: initRtmpTypeGui reads the chosen category once, while it
// creates the buttons, so a later call changes the stored choice but highlights nothing.
void LongzhuLiveChannel::setChannelData(QString roomName, QString rtmpType)
{
    channelForm->lineEdit_roomName->setText(roomName);
    LYResolveJson::instance()->setString(chosenSetting, kRtmpType, rtmpType);
}

bool LongzhuLiveChannel::initRtmpType(QString url, QString cookie)
{
    // The loading step captures copies and touches no widget, since it runs in the background;
    // only the second step works on the dialog.
    runTask([url, cookie]() { return load(url, cookie); }, [this](const QString &html) { initRtmpTypeGui(html); });
    return true;
}

QString LongzhuLiveChannel::askChoice(const QString &settingsUrl, const QString &cookie)
{
    LYResolveJson *json = LYResolveJson::instance();
    // A dialog that ends without a word counts as closed.
    QString choice;
    json->setString(choice, kRoomName, kClosed);
    json->setString(choice, kRtmpType, kClosed);
    LongzhuLiveChannel dialog;
    // The handler refers to locals of askChoice. That holds because exec() keeps this function
    // from returning while the dialog is open, and the dialog, declared after choice, is destroyed
    // before it.
    connect(&dialog, &LYBasicLiveChannel::sendType, &dialog, [&choice, &dialog, json](QString ret) {
        // Built from scratch so that the result carries just the two keys, whatever else
        // sendType's text holds.
        QString next;
        json->setString(next, kRoomName, json->getString(ret, kRoomName));
        json->setString(next, kRtmpType, json->getString(ret, kRtmpType));
        choice = next;
        LY_SLOG << "channel: choice" << json->getString(ret, kRoomName) << json->getString(ret, kRtmpType);
        dialog.close();
    });
    dialog.initRtmpType(settingsUrl, cookie);
    dialog.exec();
    LY_SLOG << "---------------SelectRtmpTypeFinish------------------";
    return choice;
}

QString LongzhuLiveChannel::checkedCategoryOf(const QString &html)
{
    const int checked = html.indexOf(QLatin1String("checked />"));
    const int end = checked < 0 ? html.size() : checked;
    // The window is clamped at the start of the page: a mark at 100 gives characters 75 to 99, a
    // mark at 10 gives characters 0 to 9.
    const QString before = html.mid(qMax(0, end - 25), end - qMax(0, end - 25));
    return LYResolveJson::instance()->regexFrom(before, QStringLiteral("value=\"(.+?)\""));
}

void LongzhuLiveChannel::initRtmpTypeGui(QString html)
{
    LYResolveJson *json = LYResolveJson::instance();
    const QString title = LongzhuLiveStart::titleOf(html);
    const QString selected = checkedCategoryOf(html);
    // What the page shows replaces a pre-filled title or category; where the page shows nothing,
    // the pre-fill stays.
    if (!title.isEmpty()) {
        channelForm->lineEdit_roomName->setText(title);
        LY_SLOG << "channel: title" << title;
    }
    if (!selected.isEmpty()) {
        json->setString(chosenSetting, kRtmpType, selected);
        LY_SLOG << "channel: category" << selected;
    }

    const QStringList items =
        regexAllMatches(html, QStringLiteral("<input type=\"radio\" name=\"gameId\" (.+?)</label>"));
    if (items.isEmpty()) {
        resetPage();
        setErrorText(LYTranslation::instance()->getTranlation(QStringLiteral("LYLoadDataFailed")));
        return;
    }

    const QString current = json->getString(chosenSetting, kRtmpType);
    QGridLayout *grid = LYCategoryButtons::makeGrid(channelForm->scrollAreaWidgetContents_4, 7, 7);
    for (int k = 0; k < items.size(); ++k) {
        // Removing the word gives checked and unchecked entries the same spacing, which the two
        // patterns below need: value="5"  checked />Name has two spaces before the word and one
        // after it, so it becomes value="5"   />Name with three.
        const QString item = QString(items.at(k)).remove(QStringLiteral("checked"));
        const QString name = json->regexFrom(item, QStringLiteral("value=\".+?\"   />(.+)"));
        const QString value = json->regexFrom(item, QStringLiteral("value=\"(.+?)\"   />.+"));
        QPushButton *button = categoryButtons.addButton(grid, k, kColumns, name);
        // Without the test for an empty value, an entry whose value could not be read would be
        // highlighted whenever no category is chosen.
        if (!value.isEmpty() && value == current)
            button->setStyleSheet(LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, true));
        // The buttons restyle themselves on a click; this keeps the choice.
        connect(button, &QPushButton::clicked, this, [this, value]() {
            LYResolveJson::instance()->setString(chosenSetting, kRtmpType, value);
            LY_SLOG << "channel: chosen category" << value;
        });
    }
    channelForm->stackedWidget->setCurrentIndex(0);
}
