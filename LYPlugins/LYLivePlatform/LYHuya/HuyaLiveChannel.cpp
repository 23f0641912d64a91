/*
 * Builds the dialog's category tabs with one page of games each, and sends the choice to the user
 * centre. initRtmpType fetches the game information in a task and hands the reply to
 * initRtmpTypeGui, which creates the buttons; a click on a game then goes through chooseGame into
 * chosenSetting. setLiveInfo takes its values from the record passed in, not from the widgets, and
 * ends in runSetLiveInfo. Tabs and pages are tied only by their index, so they must be added in
 * step.
 */
#include "HuyaLiveChannel.h"

#include "HuyaWebAddress.h"
#include "LYJsonText.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "LYTranslation.h"
#include "LYWebRequest.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <string>

namespace {

const QString kRtmpType = QStringLiteral("rtmpType");
const QString kRoomName = QStringLiteral("roomName");
// Keys into both "gameType" (the tab's label) and "gamelist" (its games). Their order here is the
// order of tabs and pages: "8" is tab 3.
const char *const kCategories[] = {"1", "2", "3", "8"};
constexpr int kTabColumns = 4;
constexpr int kGameColumns = 6;

// A GET with the login cookie, sent only to a host of the web root's domain.
QString request(const QString &url, const QString &cookie, QString *error)
{
    // The error text is written only on failure, so the caller must pass in an empty one. Both
    // address checks come before the GET, so a refused address never receives the cookie.
    if (url.isEmpty()) {
        *error = QStringLiteral("no user-centre host (services.ini huya.usercentre)");
        return QString();
    }
    if (!LYWebRequest::onSite(url, HuyaWebAddress::siteDomain())) {
        *error = QStringLiteral("the user-centre host is not under the web root's domain");
        return QString();
    }
    const LYWebRequest::Reply reply = LYWebRequest::get(url, cookie.toUtf8().toStdString());
    if (!reply.ok())
        *error = reply.error;
    return reply.body;
}

QString text(const QJsonObject &object, const QString &key)
{
    return LYJsonText::text(object.value(key), 15);
}

} // namespace

HuyaLiveChannel::HuyaLiveChannel(QWidget *parent)
    : LYBasicLiveChannel(parent)
    , tabButtons(firstLevelButtons, LYCategoryButtons::ColumnLook)
    , gameButtons(secondLevelButtons, LYCategoryButtons::TagLook)
{
    HuyaWebAddress::registerAddresses();
    channelForm->gridLayout_Button->setHorizontalSpacing(3);
    channelForm->gridLayout_Button->setAlignment(Qt::AlignTop);
    gameStack = new QStackedWidget;
    channelForm->scrollArea->setWidget(gameStack);
    channelForm->scrollArea->setMinimumHeight(250);
    hideLowerLevels();
    channelForm->lineEdit_defineGameName->hide();
}

// The stack belongs to the scroll area and goes with the form.
HuyaLiveChannel::~HuyaLiveChannel() = default;

bool HuyaLiveChannel::initRtmpType(QString url, QString cookie)
{
    // The first function works on copies of url and cookie and touches no widget; the second gets
    // its result and fills the form. A failed read is only logged here: its text still goes on,
    // and initRtmpTypeGui shows the failure when it finds no game types in it.
    runTask(
        [url, cookie]() {
            QString error;
            const QString reply = request(url, cookie, &error);
            if (!error.isEmpty())
                LY_SLOG << "channel: game information:" << error;
            return reply;
        },
        [this](const QString &html) { initRtmpTypeGui(html); });
    return true;
}

void HuyaLiveChannel::initRtmpTypeGui(QString html)
{
    const QJsonObject data = LYJsonText::readObject(html).value(QStringLiteral("data")).toObject();
    const QJsonObject gameType = data.value(QStringLiteral("gameType")).toObject();
    // Covers an empty reply, one that is not JSON and one without "data" alike, since each of them
    // reads as an empty object.
    if (gameType.isEmpty()) {
        resetPage();
        setErrorText(LYTranslation::instance()->getTranlation(QStringLiteral("LYLoadDataFailed")));
        return;
    }
    LYResolveJson *json = LYResolveJson::instance();
    const QJsonObject rtmpInfo = data.value(QStringLiteral("rtmpInfo")).toObject();
    const QString liveDesc = text(rtmpInfo, QStringLiteral("live_desc"));
    const QString gameId = text(rtmpInfo, QStringLiteral("game_id"));
    // An empty title or game id in the reply leaves the field and the stored settings as they
    // were.
    if (!liveDesc.isEmpty()) {
        channelForm->lineEdit_roomName->setText(liveDesc);
        json->setString(loadedSettingText, kRoomName, liveDesc);
    }
    if (!gameId.isEmpty()) {
        // chosenSetting needs the id as well, because the highlighting below reads the current
        // game from there.
        json->setString(chosenSetting, kRtmpType, gameId);
        json->setString(loadedSettingText, kRtmpType, gameId);
    }

    const QString current = json->getString(chosenSetting, kRtmpType);
    const QJsonObject gamelist = data.value(QStringLiteral("gamelist")).toObject();
    int i = 0;
    // A category without games still gets its tab and an empty page, otherwise the later indexes
    // would shift. Page i is the i-th category only if the stack was empty before this loop.
    for (const char *key : kCategories) {
        const QString k = QLatin1String(key);
        QPushButton *tabButton = tabButtons.addButton(channelForm->gridLayout_Button, i, kTabColumns, text(gameType, k));
        auto *page = new QWidget;
        gameStack->addWidget(page);
        QGridLayout *grid = LYCategoryButtons::makeGrid(page, 16, 7, Qt::AlignTop);
        const QJsonArray games = gamelist.value(k).toArray();
        for (int j = 0; j < games.size(); ++j) {
            const QJsonObject g = games.at(j).toObject();
            const QString gid = text(g, QStringLiteral("gid"));
            QPushButton *button = gameButtons.addButton(grid, j, kGameColumns, text(g, QStringLiteral("game_name")));
            // Without the empty check, an entry lacking a gid would match when no game is chosen.
            // With no match at all the stack stays on its first page.
            if (!current.isEmpty() && gid == current) {
                tabButton->setStyleSheet(LYCategoryButtons::styleSheet(LYCategoryButtons::ColumnLook, true));
                button->setStyleSheet(LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, true));
                gameStack->setCurrentIndex(i);
            }
            connect(button, &QPushButton::clicked, this, [this, button, gid]() { chooseGame(button, gid); });
        }
        // The index is captured by value, so each tab keeps its own number while i goes on
        // counting.
        connect(tabButton, &QPushButton::clicked, this, [this, tabButton, i]() { chooseTab(tabButton, i); });
        ++i;
    }
    channelForm->stackedWidget->setCurrentIndex(0);
}

// Writes the pick to chosenSetting only; loadedSettingText keeps the id that was loaded.
void HuyaLiveChannel::chooseGame(QPushButton *button, const QString &gid)
{
    channelForm->lineEdit_defineGameName->clear();
    gameButtons.choose(button);
    LYResolveJson::instance()->setString(chosenSetting, kRtmpType, gid);
}

// Only turns the page: the chosen game stays the same until a game button is clicked.
void HuyaLiveChannel::chooseTab(QPushButton *button, int index)
{
    tabButtons.choose(button);
    gameStack->setCurrentIndex(index);
    LY_SLOG << "show";
}

bool HuyaLiveChannel::isChanged(const QString &reply)
{
    // A missing "msg" reads as empty text and would equal an empty translation, hence the test for
    // a string first.
    const QJsonValue msg = LYJsonText::readObject(reply).value(QStringLiteral("msg"));
    return msg.isString() && msg.toString() == LYTranslation::instance()->getTranlation(QStringLiteral("LYHuyaSetSuccess"));
}

void HuyaLiveChannel::setLiveInfo(QString record, QString cookie)
{
    LYResolveJson *json = LYResolveJson::instance();
    // The record's "rtmpType" goes out as game_id and its "roomName" as live_desc, the same
    // pairing initRtmpTypeGui uses when reading. The address is complete before the task starts,
    // so the task needs nothing from the dialog.
    const QString url = HuyaWebAddress::url(
        HuyaWebAddress::userCentreKey(), QStringLiteral("/index.php"),
        QStringLiteral("m=ProfileSetting&do=ajaxChangeLiveInfo&")
            + HuyaWebAddress::param(QStringLiteral("game_id"), json->getString(record, kRtmpType)) + QLatin1Char('&')
            + HuyaWebAddress::param(QStringLiteral("live_desc"), json->getString(record, kRoomName)));
    LY_SLOG << "channel: sending the change";
    runTask(
        [url, cookie]() {
            QString error;
            const QString reply = request(url, cookie, &error);
            if (!error.isEmpty())
                LY_SLOG << "channel: change:" << error;
            LY_SLOG << "channel: change answer:" << reply.left(200) << "msg:"
                    << LYJsonText::readObject(reply).value(QStringLiteral("msg")).toString();
            // A refused address or a failed request without a usable reply also ends here as
            // false, so runSetLiveInfo is told of failures too.
            return isChanged(reply);
        },
        [this](bool isSuccess) { runSetLiveInfo(isSuccess); });
}
