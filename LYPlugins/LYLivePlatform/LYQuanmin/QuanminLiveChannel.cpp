/*
 * Fills the channel dialog and applies the user's choice, with the network work in background
 * tasks. initRtmpType fetches the category list and room page through load and passes both texts
 * to initRtmpTypeGui, which builds the buttons. The choice lives in JSON settings under "roomName"
 * and "rtmpType"; a button click writes the category there. setLiveInfo later reads the same two
 * keys in apply, and isApplied turns the platform's reply into success or failure.
 */
#include "QuanminLiveChannel.h"

#include "LYJsonText.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "LYTranslation.h"
#include "LYWebRequest.h"
#include "QuanminWebAddress.h"
#include "QuanminWebApi.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QUrl>

#include <string>

namespace {

const QString kRoomName = QStringLiteral("roomName");
const QString kRtmpType = QStringLiteral("rtmpType");
constexpr int kColumns = 6;

// The two raw reply bodies, carried from the background task to initRtmpTypeGui, which does the
// parsing.
struct Loaded
{
    QString categories;
    QString roomPage;
};

// A failed request is only logged and its body is passed on as it stands, so one failure does not
// discard the other reply. With no room address the page is skipped and the categories can still
// be shown.
Loaded load(const QString &roomUrl, const QString &cookie)
{
    Loaded loaded;
    const QuanminWebApi::Reply list = QuanminWebApi::get(QStringLiteral("/json/categories/list.json"), QString(), cookie);
    if (!list.transferred)
        LY_SLOG << "channel: category list failed:" << list.error;
    loaded.categories = list.body;

    const QString page = QuanminLiveChannel::roomPageUrl(roomUrl);
    if (page.isEmpty())
        return loaded;
    // The login cookie goes only to the platform's own site.
    const std::string pageCookie = LYWebRequest::siteCookie(page, QuanminWebAddress::siteDomain(), cookie);
    if (pageCookie.empty())
        LY_SLOG << "channel: room page is not on the platform's site; fetched without the login";
    const LYWebRequest::Reply reply = LYWebRequest::get(page, pageCookie);
    if (!reply.ok())
        LY_SLOG << "channel: room page failed:" << reply.error;
    loaded.roomPage = reply.body;
    return loaded;
}

// The room's texts are fetched before the update because updateRoom takes them along with the new
// title and category. A request that was not transferred counts as a failure; otherwise the reply
// body decides through isApplied.
bool apply(const QString &setting, const QString &cookie, const QPoint &screen)
{
    LYResolveJson *json = LYResolveJson::instance();
    const QString roomName = json->getString(setting, kRoomName);
    const QString rtmpType = json->getString(setting, kRtmpType);
    const QuanminWebApi::Identity identity = QuanminWebApi::identityOf(cookie, screen);
    const QuanminWebApi::RoomTexts texts = QuanminWebApi::roomTexts(identity, cookie);
    const QuanminWebApi::Reply reply = QuanminWebApi::updateRoom(identity, cookie, roomName, rtmpType, texts);
    if (!reply.transferred) {
        LY_SLOG << "channel: update failed:" << reply.error;
        return false;
    }
    LY_SLOG << "channel: update answered:" << reply.body;
    return QuanminLiveChannel::isApplied(reply.body);
}

} // namespace

QuanminLiveChannel::QuanminLiveChannel(QWidget *parent)
    : LYBasicLiveChannel(parent)
    , categoryButtons(firstLevelButtons, LYCategoryButtons::TagLook)
{
    useOneCategoryLevel();
}

QuanminLiveChannel::~QuanminLiveChannel() = default;

// Only the scheme is taken from the web origin, not its host or port: with an http origin,
// "host/12" becomes "http" + "://" + "host/12". An empty address stays empty, which load takes as
// the sign to skip the page.
QString QuanminLiveChannel::roomPageUrl(const QString &roomUrl)
{
    if (roomUrl.isEmpty())
        return QString();
    if (roomUrl.contains(QLatin1String("://")))
        return roomUrl;
    const QString web = QuanminWebAddress::webOrigin();
    const QString scheme = web.isEmpty() ? QStringLiteral("https") : QUrl(web).scheme();
    return scheme + QStringLiteral("://") + roomUrl;
}

// A reply that does not parse to an object is a failure, whatever the request's status. For text
// only the empty string means success, so the text "0" is a failure while the number 0 is not. An
// array or object under "error" is a failure even when it is empty.
bool QuanminLiveChannel::isApplied(const QString &reply)
{
    const QJsonDocument doc = LYJsonText::read(reply.toUtf8());
    if (!doc.isObject())
        return false;
    const QJsonValue error = doc.object().value(QLatin1String("error"));
    switch (error.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return true;
    case QJsonValue::String:
        return error.toString().isEmpty();
    case QJsonValue::Double:
        return error.toDouble() == 0.0;
    case QJsonValue::Bool:
        return !error.toBool();
    default:
        return false;
    }
}

bool QuanminLiveChannel::initRtmpType(QString roomUrl, QString cookie)
{
    // Both texts are captured by value, since the task outlives this call. The members are touched
    // only in the second function, which receives the loaded texts.
    runTask([roomUrl, cookie]() { return load(roomUrl, cookie); },
            [this](const Loaded &loaded) { initRtmpTypeGui(loaded.categories, loaded.roomPage); });
    return true;
}

void QuanminLiveChannel::setLiveInfo(QString setting, QString cookie)
{
    // The screen position is read before the task starts, so the background work gets a plain
    // value and does not touch the screen itself.
    const QPoint screen = QuanminWebApi::screenOrigin();
    runTask([setting, cookie, screen]() { return apply(setting, cookie, screen); },
            [this](bool isSuccess) { runSetLiveInfo(isSuccess); });
}

void QuanminLiveChannel::initRtmpTypeGui(QString categories, QString roomPage)
{
    QList<QJsonObject> list;
    // Elements that are not objects are dropped before the grid is built, so button positions
    // count only usable entries and leave no gap.
    for (const QJsonValue &element : LYJsonText::readArray(categories)) {
        if (element.isObject())
            list.append(element.toObject());
    }
    // Without categories there is nothing to choose, so the error text replaces the page even when
    // the room page arrived.
    if (list.isEmpty()) {
        resetPage();
        setErrorText(LYTranslation::instance()->getTranlation(QStringLiteral("LYLoadDataFailed")));
        return;
    }

    LYResolveJson *json = LYResolveJson::instance();
    // The title is cut out of the page's markup, with the shortest match up to the closing tag.
    // When nothing is found, the title field and the settings keep what they had.
    const QString title =
        json->regexFrom(roomPage, QStringLiteral("<span class='room_w-title_namecontent'>(.+?)</span>"));
    const QString categoryId =
        json->regexFrom(roomPage, QStringLiteral("category_id\":\"(.+?)\",\"category_name"));
    if (!title.isEmpty()) {
        channelForm->lineEdit_roomName->setText(title);
        json->setString(loadedSettingText, kRoomName, title);
        LY_SLOG << "channel: title" << title;
    }
    // The present category goes into the chosen setting as well as the loaded one, so confirming
    // without a click sends the category the room already has.
    if (!categoryId.isEmpty()) {
        json->setString(chosenSetting, kRtmpType, categoryId);
        json->setString(loadedSettingText, kRtmpType, categoryId);
        LY_SLOG << "channel: category" << categoryId;
    }

    QGridLayout *grid = LYCategoryButtons::makeGrid(channelForm->scrollAreaWidgetContents_4, 7, 7);
    for (int i = 0; i < list.size(); ++i) {
        const QString name = LYJsonText::text(list.at(i).value(QLatin1String("name")));
        const QString id = LYJsonText::text(list.at(i).value(QLatin1String("id")));
        QPushButton *button = categoryButtons.addButton(grid, i, kColumns, name);
        // The first test matters when the page named no category: without it, an entry lacking an
        // id would equal the empty categoryId and be shown as chosen.
        if (!categoryId.isEmpty() && id == categoryId)
            button->setStyleSheet(LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, true));
        // The buttons restyle themselves on a click; this keeps the choice.
        connect(button, &QPushButton::clicked, this, [this, id]() { chooseCategory(id); });
    }
    channelForm->stackedWidget->setCurrentIndex(0);
}

// Replaces the category set from the room page or by an earlier click; the last click counts.
void QuanminLiveChannel::chooseCategory(const QString &id)
{
    LY_SLOG << "channel: chosen category" << id;
    LYResolveJson::instance()->setString(chosenSetting, kRtmpType, id);
}
