/*
 * Fills the dialog as a chain of background requests, each started by the answer before it: room
 * page, columns, tags, children. The room page gives the present title and ids, kept twice:
 * loadedSettingText stays as the baseline, while chosenSetting follows the buttons. An entry
 * matching chosenSetting is marked and, above the last level, opens the next list, so the present
 * category unfolds without a click. Applying compares the setting handed in with the baseline and
 * posts only what differs. Background functions work on copies of the strings, and their results
 * are shown by the callbacks given to runTask.
 */
#include "DouyuLiveChannel.h"

#include "DouyuWebAddress.h"
#include "LYCurlSimple.h"
#include "LYJsonText.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "LYTranslation.h"

#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPair>
#include <QPushButton>
#include <QUrl>

// The cookie and the ccn value never reach the log; titles, ids and the
// platform's "msg" do.

namespace {

// Escapes a value for a query or form, so that a "&" or "=" in it cannot start another field: the
// title "a&b" goes out as "a%26b". The escaped bytes are plain ASCII, which makes the Latin-1
// conversion lossless.
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString setting(const QString &record, const char *key)
{
    return LYResolveJson::instance()->getString(record, QString::fromLatin1(key));
}

// Changes the record in place, so the caller's own string holds the new value afterwards.
void setSetting(QString &record, const char *key, const QString &value)
{
    LYResolveJson::instance()->setString(record, QString::fromLatin1(key), value);
}

// One update POST on the web host; true when the platform says it was made.
bool postUpdate(LYCurlSimple &curl, const char *step, const QString &path, const QString &form,
                const QString &cookie)
{
    const QString web = DouyuWebAddress::webBase();
    if (web.isEmpty()) {
        LY_SLOG << "channel: the web host address (douyu.web) is not configured";
        return false;
    }
    // libcurl may write up to CURL_ERROR_SIZE bytes here, so the buffer must never be smaller. It
    // starts zeroed because the text is logged after a successful transfer too.
    char errorText[CURL_ERROR_SIZE > 256 ? CURL_ERROR_SIZE : 256] = {0};
    std::string reply;
    const CURLcode code = curl.PostSimple((web + path).toStdString(), form.toUtf8().toStdString(), errorText, reply,
                                          cookie.toUtf8().toStdString(), nullptr, 0);
    LY_SLOG << QStringLiteral("channel: %1 transfer result %2 %3")
                   .arg(QLatin1String(step))
                   .arg(int(code))
                   .arg(QString::fromUtf8(errorText));
    // A finished transfer only means that an answer came; whether the platform made the change is
    // decided from its text by replyAccepted.
    if (code != CURLE_OK)
        return false;
    const QString text = QString::fromUtf8(reply.data(), int(reply.size()));
    LY_SLOG << QStringLiteral("channel: %1 msg: %2")
                   .arg(QLatin1String(step), LYResolveJson::instance()->getString(text, QStringLiteral("msg")));
    return DouyuLiveChannel::replyAccepted(text);
}

} // namespace

DouyuLiveChannel::DouyuLiveChannel(QWidget *parent)
    : LYBasicLiveChannel(parent)
    , firstLevel(firstLevelButtons, LYCategoryButtons::ColumnLook)
    , secondLevel(secondLevelButtons, LYCategoryButtons::TagLook)
    , thirdLevel(thirdLevelButtons, LYCategoryButtons::TagLook)
{
    channelForm->gridLayout_Button->setHorizontalSpacing(5);
    channelForm->gridLayout_Button->setVerticalSpacing(5);
    channelForm->gridLayout_Button->setAlignment(Qt::AlignTop);

    // The tag and child levels have nothing to show until a column is known.
    hideLowerLevels();
    channelForm->widget_define->hide();

    // The dialog listens to its own signals, so a preselected entry and a clicked one load the
    // next level by the same path. These text-based connections are matched at run time: a changed
    // parameter list in a signal or slot must be repeated here, or the level stays empty with only
    // a run-time warning.
    connect(this, SIGNAL(getSecondClassDataSignals(QString, QString, QString)), this,
            SLOT(getSecondClassDataSlot(QString, QString, QString)));
    connect(this, SIGNAL(getThirdClassDataSignals(QString, QString)), this,
            SLOT(getThirdClassDataSlot(QString, QString)));

    secondLevelGrid = LYCategoryButtons::makeGrid(channelForm->scrollAreaWidgetContents_4, 16, 5, Qt::AlignTop);
    thirdLevelGrid = LYCategoryButtons::makeGrid(channelForm->scrollAreaWidgetContents_5, 16, 5, Qt::AlignTop);

    // Column id to the short name the tag request needs. It serves the column preselected from the
    // room page; a clicked column sends the short name read from the column list instead.
    columnShortNames.insert(QStringLiteral("16"), QStringLiteral("game"));
    columnShortNames.insert(QStringLiteral("1"), QStringLiteral("PCgame"));
    columnShortNames.insert(QStringLiteral("15"), QStringLiteral("ktyx"));
    columnShortNames.insert(QStringLiteral("9"), QStringLiteral("sjyx"));
    columnShortNames.insert(QStringLiteral("2"), QStringLiteral("yl"));
    columnShortNames.insert(QStringLiteral("3"), QStringLiteral("kj"));
    columnShortNames.insert(QStringLiteral("11"), QStringLiteral("wykt"));
    columnShortNames.insert(QStringLiteral("13"), QStringLiteral("znl"));
}

// The grids belong to their scroll areas' contents and go with the form.
DouyuLiveChannel::~DouyuLiveChannel() = default;

bool DouyuLiveChannel::initRtmpType(QString roomUrl, QString cookie)
{
    channelCookie = cookie;
    // The first function does the blocking requests and captures copies only, not the dialog. The
    // second one touches the widgets and gets both results as a pair.
    runTask(
        [roomUrl, cookie]() {
            const QString roomId = getRoomID(roomUrl);
            LYCurlSimple curl;
            const QString html = curl.GetSimple(roomUrl, cookie.toUtf8().toStdString(), nullptr, 0);
            if (curl.lastError() != CURLE_OK)
                LY_SLOG << QStringLiteral("channel: room page request failed, code %1").arg(int(curl.lastError()));
            return qMakePair(html, roomId);
        },
        [this](const QPair<QString, QString> &page) { initRtmpTypeGui(page.first, page.second); });
    return true;
}

QString DouyuLiveChannel::getRoomID(QString roomUrl)
{
    const QString piece = roomUrl.split(QLatin1Char('/')).last();
    bool number = false;
    // toInt also fails for a number beyond the int range: "2147483647" is returned as it stands,
    // while "2147483648" is looked up through the API like a name.
    piece.toInt(&number, 10);
    if (number)
        return piece;

    QString roomId;
    const QString api = DouyuWebAddress::roomApiUrl(piece);
    if (api.isEmpty()) {
        LY_SLOG << "channel: the open room API address (douyu.api) is not configured";
    } else {
        LYCurlSimple curl;
        const QString reply = curl.GetSimple(api, std::string(), nullptr, 0);
        LYResolveJson *json = LYResolveJson::instance();
        roomId = json->getString(json->getObject(reply, QStringLiteral("data")), QStringLiteral("room_id"));
    }
    if (roomId.isEmpty())
        LY_SLOG << "roomID is null";
    return roomId;
}

QString DouyuLiveChannel::getFromWeb(const QString &pathAndQuery, const QString &cookie)
{
    const QString web = DouyuWebAddress::webBase();
    if (web.isEmpty()) {
        LY_SLOG << "channel: the web host address (douyu.web) is not configured";
        return QString();
    }
    LYCurlSimple curl;
    return curl.GetSimple(web + pathAndQuery, cookie.toUtf8().toStdString(), nullptr, 0);
}

void DouyuLiveChannel::initRtmpTypeGui(QString html, QString roomId)
{
    // The page is searched as text, not parsed. category_id and child_id are expected in quotes
    // and cate_id as a bare number: cate_id":5," gives "5". Each pattern takes the shortest first
    // match, so a change in the page's layout shows up as an empty value.
    LYResolveJson *json = LYResolveJson::instance();
    const QString title = json->regexFrom(html, QStringLiteral("<h2>(.+?)</h2>"));
    const QString categoryId = json->regexFrom(html, QStringLiteral("category_id\":\"(.+?)\","));
    const QString cateId = json->regexFrom(html, QStringLiteral("cate_id\":(.+?),\""));
    const QString childId = json->regexFrom(html, QStringLiteral("child_id\":\"(.+?)\","));

    // The title becomes part of the baseline that applySetting compares with, so leaving it
    // untouched in the dialog causes no title update.
    if (!title.isEmpty()) {
        channelForm->lineEdit_roomName->setText(title);
        LY_SLOG << QStringLiteral("channel: room title %1").arg(title);
        setSetting(loadedSettingText, "roomName", title);
    }
    // The ids go into both records: chosenSetting so that the matching buttons get marked,
    // loadedSettingText so that an unchanged category is not posted again. When both child and tag
    // are missing, neither record is touched.
    if (!childId.isEmpty() || !cateId.isEmpty()) {
        setSetting(chosenSetting, "categoryId", categoryId);
        setSetting(chosenSetting, "cateId", cateId);
        setSetting(chosenSetting, "rtmpType", childId);
        LY_SLOG << QStringLiteral("channel: cateId %1 childId %2").arg(cateId, childId);
        setSetting(loadedSettingText, "categoryId", categoryId);
        setSetting(loadedSettingText, "cateId", cateId);
        setSetting(loadedSettingText, "rtmpType", childId);
    }

    const QString path = QStringLiteral("/CateList/getColumnList?tagId=270&relate=1&showVertical=0&roomId=")
        + encoded(roomId);
    const QString cookie = channelCookie;
    // Columns are requested only now because showColumns compares them with the categoryId stored
    // above. The cookie is copied first, so the background function does not read the member.
    runTask([path, cookie]() { return getFromWeb(path, cookie); },
            [this, roomId](const QString &columns) { showColumns(columns, roomId); });
}

void DouyuLiveChannel::showColumns(const QString &columns, const QString &roomId)
{
    // Three separate searches over the same text, tied together by position alone: the first id
    // belongs to the first name and the first short name. The ids set the number of buttons.
    const QStringList shortNames = regexAllMatches(columns, QStringLiteral("data-short=\"(.+?)\""));
    const QStringList ids = regexAllMatches(columns, QStringLiteral("data-id=\"(.+?)\""));
    const QStringList names = regexAllMatches(columns, QStringLiteral("data-total=[^>]+>(.*?)<"));
    if (ids.isEmpty()) {
        resetPage();
        setErrorText(LYTranslation::instance()->getTranlation(QStringLiteral("LYLoadDataFailed")));
        return;
    }

    for (int i = 0; i < ids.size(); ++i) {
        const QString id = ids.at(i);
        // A page with fewer names or short names than ids: those stay empty.
        QPushButton *button = firstLevel.addButton(channelForm->gridLayout_Button, i, 4, names.value(i));
        const QString shortName = shortNames.value(i);
        // The room's present column opens its tags at once, using the short name from the fixed
        // table; an id that is not in the table sends an empty one.
        if (id == setting(chosenSetting, "categoryId")) {
            firstLevel.choose(button);
            LY_SLOG << QStringLiteral("channel: column %1 %2").arg(id, columnShortNames.value(id));
            emit getSecondClassDataSignals(roomId, columnShortNames.value(id), id);
        }
        // The child row is hidden because it belongs to the tag of the earlier column. Only
        // categoryId changes here; cateId and rtmpType keep their values until a tag or child
        // settles them, so returning to the old column marks its tag again.
        connect(button, &QPushButton::clicked, this, [this, roomId, id, shortName]() {
            channelForm->label_2->hide();
            channelForm->scrollArea_2->hide();
            setSetting(chosenSetting, "categoryId", id);
            emit getSecondClassDataSignals(roomId, shortName, id);
            LY_SLOG << "show";
        });
    }
    channelForm->stackedWidget->setCurrentIndex(0);
}

void DouyuLiveChannel::removeGridLayoutButton(LYCategoryButtons &level, QGridLayout *grid)
{
    level.clear(grid);
    LY_SLOG << "-----deleted all buttons-----";
}

// The old buttons go before the request is made, so tags of the earlier column cannot be clicked
// while the new list is on its way.
void DouyuLiveChannel::getSecondClassDataSlot(QString roomId, QString shortName, QString columnId)
{
    removeGridLayoutButton(secondLevel, secondLevelGrid);
    // A child list still on its way belongs to the earlier column.
    ++childRequest;
    requestList(tagRequest,
                QStringLiteral("/CateList/getColumnDetail?limit=60&offset=0&showVertical=0&roomId=") + encoded(roomId)
                    + QStringLiteral("&short_name=") + encoded(shortName)
                    + QStringLiteral("&relate=1&isWeb=1&column_id=") + encoded(columnId),
                [this, roomId](const QString &reply) { showTags(reply, roomId); });
}

// Each call takes the next number of its level, and a reply is shown only while that number is
// still the newest. With latest at 3, two quick clicks make requests 4 and 5; the reply to 4 finds
// latest at 5 and is dropped, whichever comes first. Raising the counter without a request, as
// getSecondClassDataSlot does for children, drops a pending reply as well. The callback refers to
// latest itself, so it must be a member that outlives the task, not a local variable.
void DouyuLiveChannel::requestList(quint64 &latest, const QString &pathAndQuery,
                                   std::function<void(const QString &)> show)
{
    const quint64 request = ++latest;
    const QString cookie = channelCookie;
    runTask([pathAndQuery, cookie]() { return getFromWeb(pathAndQuery, cookie); },
            [&latest, request, show](const QString &reply) {
                if (request == latest)
                    show(reply);
            });
}

void DouyuLiveChannel::showTags(const QString &reply, const QString &roomId)
{
    LYResolveJson *json = LYResolveJson::instance();
    const QStringList tags = json->getArray(reply, QStringLiteral("data"));
    for (int c = 0; c < tags.size(); ++c) {
        const QString tagId = json->getString(tags.at(c), QStringLiteral("tag_id"));
        const QString tagName = json->getString(tags.at(c), QStringLiteral("tag_name"));
        QPushButton *button = secondLevel.addButton(secondLevelGrid, c, 6, tagName);
        // The tag already chosen is marked and its children are fetched at once, which brings up
        // the third level without a click.
        if (tagId == setting(chosenSetting, "cateId")) {
            secondLevel.choose(button);
            emit getThirdClassDataSignals(roomId, tagId);
        }
        // The click does not store the tag yet. showChildren does that once it is known whether
        // the tag has children: directly when it has none, otherwise together with the child that
        // is picked.
        connect(button, &QPushButton::clicked, this, [this, roomId, tagId]() {
            channelForm->label_2->hide();
            channelForm->scrollArea_2->hide();
            emit getThirdClassDataSignals(roomId, tagId);
            LY_SLOG << "--show";
        });
    }
}

void DouyuLiveChannel::getThirdClassDataSlot(QString roomId, QString tagId)
{
    removeGridLayoutButton(thirdLevel, thirdLevelGrid);
    requestList(childRequest,
                QStringLiteral("/CateList/getchild?limit=60&offset=0&showVertical=0&roomId=") + encoded(roomId)
                    + QStringLiteral("&tagId=") + encoded(tagId) + QStringLiteral("&isWeb=1&relate=1"),
                [this, tagId](const QString &reply) { showChildren(reply, tagId); });
}

void DouyuLiveChannel::showChildren(const QString &reply, const QString &tagId)
{
    LYResolveJson *json = LYResolveJson::instance();
    const QStringList children = json->getArray(reply, QStringLiteral("data"));
    if (children.isEmpty()) {
        // A tag without children is itself the category.
        setSetting(chosenSetting, "rtmpType", QStringLiteral("0"));
        setSetting(chosenSetting, "cateId", tagId);
        LY_SLOG << chosenSetting;
        return;
    }
    // A click on a column or tag hid this row, so it has to be shown again for each list that has
    // entries.
    channelForm->label_2->show();
    channelForm->scrollArea_2->show();
    for (int j = 0; j < children.size(); ++j) {
        const QString id = json->getString(children.at(j), QStringLiteral("id"));
        const QString name = json->getString(children.at(j), QStringLiteral("name"));
        QPushButton *button = thirdLevel.addButton(thirdLevelGrid, j, 6, name);
        if (id == setting(chosenSetting, "rtmpType"))
            thirdLevel.choose(button);
        // Child and tag are written together, so the two ids always come from the same branch of
        // the tree.
        connect(button, &QPushButton::clicked, this, [this, id, tagId]() {
            setSetting(chosenSetting, "rtmpType", id);
            setSetting(chosenSetting, "cateId", tagId);
            LY_SLOG << chosenSetting;
        });
    }
}

// The baseline is copied on the calling thread, so the background comparison does not depend on
// later changes to the member.
void DouyuLiveChannel::setLiveInfo(QString setting, QString cookie)
{
    const QString loaded = loadedSettingText;
    runTask([loaded, setting, cookie]() { return applySetting(loaded, setting, cookie); },
            [this](bool isSuccess) { runSetLiveInfo(isSuccess); });
}

bool DouyuLiveChannel::applySetting(const QString &loaded, const QString &chosen, const QString &cookie)
{
    LYResolveJson *json = LYResolveJson::instance();
    const QString roomName = setting(chosen, "roomName");
    const QString cateId = setting(chosen, "cateId");
    const QString rtmpType = setting(chosen, "rtmpType");
    // The pair's text starts with its "=".
    const QString ccn = json->regexFrom(cookie, QStringLiteral("acf_ccn(.+?);")).mid(1);

    LYCurlSimple curl;
    // Both flags start as true, so an update that is not needed counts as done: with nothing
    // changed no request is sent and the result is success.
    bool cateOk = true;
    bool nameOk = true;
    // "categoryId" alone is no change on the platform: the tag and child say it all.
    if (setting(loaded, "rtmpType") != rtmpType || setting(loaded, "cateId") != cateId) {
        cateOk = postUpdate(curl, "category update", QStringLiteral("/room/my/update_room_cate"),
                            QStringLiteral("tag_id=") + encoded(cateId) + QStringLiteral("&id=") + encoded(rtmpType)
                                + QStringLiteral("&ctn=") + encoded(ccn),
                            cookie);
    }
    // The title is compared and posted whatever became of the category update, so one change can
    // be made while the other is refused; the result is then false.
    if (setting(loaded, "roomName") != roomName) {
        nameOk = postUpdate(curl, "title update", QStringLiteral("/room/my/update_room_name"),
                            QStringLiteral("new_name=") + encoded(roomName) + QStringLiteral("&id=&ctn=")
                                + encoded(ccn),
                            cookie);
    }
    return cateOk && nameOk;
}

bool DouyuLiveChannel::replyAccepted(const QString &reply)
{
    // Only a JSON object is the platform's word; an empty or cut reply, or a
    // login page, says nothing was changed.
    const QJsonDocument doc = LYJsonText::read(reply.toUtf8());
    if (!doc.isObject())
        return false;
    const QJsonObject answer = doc.object();
    const QJsonValue msg = answer.value(QStringLiteral("msg"));
    // An absent, null or empty "msg" counts as no message. A value of another type, such as a
    // number, counts as a message and so as a refusal.
    const bool noMsg = msg.isUndefined() || msg.isNull() || (msg.isString() && msg.toString().isEmpty());
    if (!noMsg)
        return false;
    // An "error" that is there must be zero; the platform gives it as a
    // number, sometimes as its text.
    const QJsonValue error = answer.value(QStringLiteral("error"));
    // With no message and no "error" the reply is accepted, so an empty object {} means success.
    if (error.isUndefined() || error.isNull())
        return true;
    if (error.isDouble())
        return error.toDouble() == 0;
    if (error.isString()) {
        bool number = false;
        const double value = error.toString().trimmed().toDouble(&number);
        return number && value == 0;
    }
    // A boolean, array or object as "error" is no known form of success and is refused.
    return false;
}
