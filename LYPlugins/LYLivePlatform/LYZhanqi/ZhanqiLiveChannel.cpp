/*
 * Loads the game list and the preset game for the channel dialog, shows them as two levels of
 * buttons, and posts the edited title and game to the web host. The blocking requests in load and
 * apply run as background tasks and touch no widget; their results go to initRtmpTypeGui and
 * runSetLiveInfo. chosenSetting is the state in between: loading writes the preset into it, a
 * sub-game click replaces the ids, and OK adds the title and emits it. Nothing is posted until
 * setLiveInfo is called.
 */
#include "ZhanqiLiveChannel.h"

#include "LYCurlSimple.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "LYTranslation.h"
#include "LYWebRequest.h"
#include "ZhanqiSiteDomain.h"
#include "ZhanqiWebHost.h"

#include <QGridLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QWidget>

#include <string>

namespace {

const QString kParentId = QStringLiteral("parentId");
const QString kId = QStringLiteral("id");
const QString kRoomName = QStringLiteral("roomName");
constexpr int kMinimumTitleLength = 15;
constexpr int kGameColumns = 4;
constexpr int kSubGameColumns = 6;

struct LoadResult
{
    QString html;
    QString fatherGameId;
    QString childGameId;
};

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

// The login cookie goes only to the platform's own site.
std::string cookieFor(const QString &url, const QString &cookie)
{
    return LYWebRequest::siteCookie(url, ZhanqiSiteDomain::ofWebHost(), cookie);
}

// Fetches both pages in turn over one curl object. There is no error flag: an unset web host
// leaves html empty, and the receiver judges by the content.
LoadResult load(const QString &roomUrl, const QString &cookie)
{
    LYResolveJson *json = LYResolveJson::instance();
    LYCurlSimple curl;
    LoadResult result;
    QString room;
    if (!roomUrl.isEmpty()) {
        const std::string roomCookie = cookieFor(roomUrl, cookie);
        if (roomCookie.empty())
            LY_SLOG << "channel: room page is not on the web host; fetched without the login";
        room = curl.GetSimple(roomUrl, roomCookie, nullptr);
    }
    // The room page names the game now set; these two ids become the preset in initRtmpTypeGui.
    result.fatherGameId = json->regexFrom(room, QStringLiteral("fatherGameId\":\"(.+?)\",\"fatherGameName"));
    result.childGameId = json->regexFrom(room, QStringLiteral("childGameId\":\"(.+?)\",\"childGameName"));

    const QString settingsUrl = ZhanqiWebHost::url(QStringLiteral("/user/anchor_setting"));
    if (settingsUrl.isEmpty()) {
        LY_SLOG << "channel: no web host configured (services.ini zhanqi.web)";
        return result;
    }
    result.html = curl.GetSimple(settingsUrl, cookie.toUtf8().toStdString(), nullptr);
    // A failure is logged but not passed on: initRtmpTypeGui shows the failure text when it finds
    // no game list in html.
    if (curl.lastError() != CURLE_OK)
        LY_SLOG << "channel: anchor settings page failed, code" << QString::number(int(curl.lastError()));
    return result;
}

// False stands for an unset host, a failed transfer and a reply without the success text alike;
// the log tells them apart.
bool apply(const QString &setting, const QString &cookie)
{
    const QString url = ZhanqiWebHost::url(QStringLiteral("/api/anchor/live_user.editinfo"));
    if (url.isEmpty()) {
        LY_SLOG << "channel: no web host configured (services.ini zhanqi.web)";
        return false;
    }
    const QString body = ZhanqiLiveChannel::editBody(setting);
    LY_SLOG << "channel: edit" << body;
    LYCurlSimple curl;
    char errorText[CURL_ERROR_SIZE] = {};
    std::string response;
    const CURLcode code = curl.PostSimple((url + QLatin1Char('?')).toStdString(), body.toUtf8().toStdString(),
                                          errorText, response, cookie.toUtf8().toStdString(), nullptr);
    if (code != CURLE_OK) {
        LY_SLOG << "channel: edit request failed, code" << QString::number(int(code));
        return false;
    }
    const QString reply = QString::fromUtf8(response.data(), int(response.size()));
    LY_SLOG << "channel: edit reply" << reply;
    return ZhanqiLiveChannel::isApplied(reply);
}

} // namespace

ZhanqiLiveChannel::ZhanqiLiveChannel(QWidget *parent)
    : LYBasicLiveChannel(parent)
    , gameButtons(firstLevelButtons, LYCategoryButtons::ColumnLook)
    , subGameButtons(secondLevelButtons, LYCategoryButtons::TagLook)
{
    gameGrid = new QGridLayout;
    channelForm->label->hide();
    gamePages = new QStackedWidget;
    channelForm->scrollAreaWidgetContents_4->setLayout(gameGrid);
    channelForm->scrollArea_2->setWidget(gamePages);
    channelForm->label_3->hide();
    channelForm->scrollArea_3->hide();
    channelForm->widget_define->hide();

    // OK runs this dialog's check only: the by-name connection to the base's
    // slot is replaced, so a click is handled once.
    disconnect(channelForm->pushButton_ok, nullptr, this, nullptr);
    connect(channelForm->pushButton_ok, &QPushButton::clicked, this, &ZhanqiLiveChannel::on_pushButton_ok_clicked);
}

// gameGrid and gamePages belong to the form's widgets.
ZhanqiLiveChannel::~ZhanqiLiveChannel() = default;

bool ZhanqiLiveChannel::initRtmpType(QString roomUrl, QString cookie)
{
    // The background part captures copies of the strings and not the dialog; widgets are touched
    // in the second function alone.
    runTask([roomUrl, cookie]() { return load(roomUrl, cookie); },
            [this](const LoadResult &r) { initRtmpTypeGui(r.html, r.fatherGameId, r.childGameId); });
    return true;
}

void ZhanqiLiveChannel::setLiveInfo(QString setting, QString cookie)
{
    runTask([setting, cookie]() { return apply(setting, cookie); },
            [this](bool isSuccess) { runSetLiveInfo(isSuccess); });
}

// Scans the whole list once for each top-level entry, that is one with fid "0". With id/fid pairs
// 5/0, 7/5 and 6/0 the groups are [5, 7] and [6]. An entry whose fid matches no top-level id lands
// in no group.
QList<QStringList> ZhanqiLiveChannel::groupGames(const QStringList &games)
{
    QList<QStringList> groups;
    for (const QString &top : games) {
        if (field(top, QStringLiteral("fid")) != QLatin1String("0"))
            continue;
        const QString topId = field(top, kId);
        QStringList group{top};
        for (const QString &entry : games) {
            if (entry == top)
                continue;
            if (field(entry, QStringLiteral("fid")) == topId && field(entry, kId) != QLatin1String("0"))
                group.append(entry);
        }
        groups.append(group);
    }
    return groups;
}

// The field names depend on the level of the game. For parentId "0" and id "6" the ids go out as
// gameId=6&gameId_0=6; for parentId "5" and id "7" as gameId=7&gameId_0=5&gameId_5=7, where the
// parent's id is part of the last field's name.
QString ZhanqiLiveChannel::editBody(const QString &setting)
{
    // Without the encoding an "&" in a title would end the title field early; it goes out as %26.
    const auto enc = [](const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    const QString parentId = field(setting, kParentId);
    const QString id = enc(field(setting, kId));
    QString body = QStringLiteral("type=live&title=") + enc(field(setting, kRoomName));
    body += QStringLiteral("&gameId=") + id;
    if (parentId == QLatin1String("0")) {
        body += QStringLiteral("&gameId_0=") + id;
    } else {
        const QString parent = enc(parentId);
        body += QStringLiteral("&gameId_0=") + parent;
        body += QStringLiteral("&gameId_") + parent + QLatin1Char('=') + id;
    }
    body += QStringLiteral("&announce=");
    return body;
}

// Success is recognised by wording: the reply's message must equal the translated text exactly, so
// changing that translation changes the result here. The empty check keeps a reply without a
// message from matching an empty translation.
bool ZhanqiLiveChannel::isApplied(const QString &reply)
{
    const QString message = field(reply, QStringLiteral("message"));
    return !message.isEmpty()
           && message == LYTranslation::instance()->getTranlation(QStringLiteral("LYQuanminSetSuccess"));
}

void ZhanqiLiveChannel::initRtmpTypeGui(QString html, QString fatherGameId, QString childGameId)
{
    LYResolveJson *json = LYResolveJson::instance();
    const QStringList games =
        json->getArrayWithoutKey(json->regexFrom(html, QStringLiteral("oPageConfig.aGameList = (.+?);")));
    // Leaves before any preset is stored, so a failed load does not alter chosenSetting.
    if (games.isEmpty()) {
        resetPage();
        setErrorText(LYTranslation::instance()->getTranlation(QStringLiteral("LYLoadDataFailed")));
        return;
    }

    const QString title = json->regexFrom(html, QStringLiteral("name=\"title\" data-type=\"title\" value=\"(.+?)\">"));
    if (!title.isEmpty()) {
        channelForm->lineEdit_roomName->setText(title);
        LY_SLOG << "channel: title" << title;
        json->setString(loadedSettingText, kRoomName, title);
    }

    // Without a child game the father is itself the choice. Father "5" and child "7" give parentId
    // "5" and id "7"; father "5" and no child give parentId "0" and id "5", the same form that a
    // click on a top-level entry stores.
    const QString presetParent = childGameId.isEmpty() ? QStringLiteral("0") : fatherGameId;
    const QString presetId = childGameId.isEmpty() ? fatherGameId : childGameId;
    json->setString(chosenSetting, kParentId, presetParent);
    json->setString(chosenSetting, kId, presetId);
    LY_SLOG << "channel: preset" << presetParent << presetId;
    // Keeps the loaded values apart from chosenSetting, which later clicks change.
    json->setString(loadedSettingText, kParentId, presetParent);
    json->setString(loadedSettingText, kId, presetId);
    LY_SLOG << "--------------------------";

    const QList<QStringList> groups = groupGames(games);
    const QString chosenId = field(chosenSetting, kId);
    // Group i must also be page i, because the buttons switch pages by this index. That holds when
    // gamePages is empty as the loop starts.
    for (int i = 0; i < groups.size(); ++i) {
        const QStringList &group = groups.at(i);
        QPushButton *gameButton =
            gameButtons.addButton(gameGrid, i, kGameColumns, field(group.first(), QStringLiteral("name")));

        auto *page = new QWidget;
        gamePages->addWidget(page);
        QGridLayout *pageGrid = LYCategoryButtons::makeGrid(page, 16, 7, Qt::AlignTop);
        // Entry 0 is the top-level game itself, so it gets a button on its own page and can be
        // chosen without a sub-game.
        for (int j = 0; j < group.size(); ++j) {
            const QString entry = group.at(j);
            QPushButton *button =
                subGameButtons.addButton(pageGrid, j, kSubGameColumns, field(entry, QStringLiteral("name")));
            // Marks the preset on both levels and opens its page, so the user sees the current
            // game without searching for it.
            if (field(entry, kId) == chosenId) {
                gameButton->setStyleSheet(LYCategoryButtons::styleSheet(LYCategoryButtons::ColumnLook, true));
                button->setStyleSheet(LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, true));
                gamePages->setCurrentIndex(i);
            }
            // The button and entry are captured by value, as both are locals of this loop and the
            // click comes long after it.
            connect(button, &QPushButton::clicked, this, [this, button, entry]() { chooseSubGame(button, entry); });
        }
        // A top-level button just turns the page; the choice stays as it was until a button on
        // that page is clicked.
        connect(gameButton, &QPushButton::clicked, this, [this, i]() { gamePages->setCurrentIndex(i); });
    }
    channelForm->stackedWidget->setCurrentIndex(0);
}

// Stores the entry's fid as parentId. For a top-level entry that is "0", which is the value
// editBody tests for.
void ZhanqiLiveChannel::chooseSubGame(QPushButton *button, const QString &entry)
{
    channelForm->lineEdit_defineGameName->clear();
    subGameButtons.choose(button);
    const QString fid = field(entry, QStringLiteral("fid"));
    const QString id = field(entry, kId);
    LY_SLOG << "channel: game" << fid << id;
    LYResolveJson *json = LYResolveJson::instance();
    json->setString(chosenSetting, kParentId, fid);
    json->setString(chosenSetting, kId, id);
}

void ZhanqiLiveChannel::on_pushButton_ok_clicked()
{
    LYTranslation *texts = LYTranslation::instance();
    channelForm->label_tipMsg->hide();
    // The length counts QChar units of the text as typed, spaces included: 14 are refused, 15
    // pass.
    if (channelForm->lineEdit_roomName->text().size() < kMinimumTitleLength) {
        setErrorText(texts->getTranlation(QStringLiteral("LYPleaseRoomName")));
        return;
    }
    // Empty means that neither a load nor a click has stored a game yet.
    if (chosenSetting.isEmpty()) {
        setErrorText(texts->getTranlation(QStringLiteral("LYPleaseGameName")));
        return;
    }
    // The title is read at the click, so edits made after loading are the ones that go out.
    LYResolveJson::instance()->setString(chosenSetting, kRoomName, channelForm->lineEdit_roomName->text());
    emit sendType(chosenSetting);
}
