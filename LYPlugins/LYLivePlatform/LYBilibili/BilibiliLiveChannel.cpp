/*
 * Fills the channel dialog from the platform and writes the streamer's choice back. Loading runs
 * load as a task and hands its result to initRtmpTypeGui, which builds one button and one page of
 * entry buttons per area. Clicks only change chosenSetting; nothing reaches the platform until
 * setLiveInfo runs apply. apply makes two writes, and isApplied judges each reply.
 */
#include "BilibiliLiveChannel.h"

#include "BilibiliWeb.h"
#include "LYJsonText.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "LYTranslation.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include <string>

namespace {

const QString kRoomName = QStringLiteral("roomName");
const QString kRtmpType = QStringLiteral("rtmpType");
constexpr int kAreaColumns = 4;
constexpr int kEntryColumns = 6;

// What load passes to the dialog. The area list stays raw reply text here, since initRtmpTypeGui
// parses it.
struct Loaded
{
    QString title;
    QString areaId;
    QString areas;
};

// Failures are not flagged separately: an empty title or areaId is skipped by initRtmpTypeGui, and
// a text without areas brings up its error text.
Loaded load(const QString &roomId)
{
    using namespace BilibiliWeb;
    Loaded loaded;
    const QJsonObject room = data(get(apiUrl(QStringLiteral("/room/v1/Room/get_info"),
                                             QStringLiteral("room_id=") + encoded(roomId)),
                                      std::string(), "channel: room info"));
    const QJsonValue title = room.value(QLatin1String("title"));
    loaded.title = title.isString() ? title.toString() : QString();
    // A room with no area, or none readable, has no category: the streamer
    // picks one.
    const QJsonValue area = room.value(QLatin1String("area_id"));
    if (LYJsonText::integer(area) > 0)
        loaded.areaId = LYJsonText::text(area);
    loaded.areas = get(apiUrl(QStringLiteral("/room/v1/Area/getList"), QStringLiteral("show_pinyin=1")), std::string(),
                       "channel: area list");
    return loaded;
}

// Writes title and area first, then the live status with the same area. The first write that fails
// or is not confirmed ends the run, so false can also mean that the title and area were changed
// but the status was not.
bool apply(const QString &choice, const QString &cookie)
{
    using namespace BilibiliWeb;
    // The cookie only ever goes to the live API host.
    const std::string cookieHeader = cookie.toUtf8().toStdString();
    LYResolveJson *json = LYResolveJson::instance();
    // The room comes from the account behind the cookie, not from the id the dialog was loaded
    // with.
    const QString roomId = LYJsonText::text(
        data(get(apiUrl(QStringLiteral("/i/api/liveinfo")), cookieHeader, "channel: anchor info"))
            .value(QLatin1String("roomid")));
    const QString rtmpType = json->getString(choice, kRtmpType);
    const QString roomName = json->getString(choice, kRoomName);

    QString reply;
    if (!post(apiUrl(QStringLiteral("/liveact/edit_room")), BilibiliLiveChannel::editBody(roomName, roomId, rtmpType),
              cookieHeader, "channel: edit room", &reply))
        return false;
    LY_SLOG << "channel: edit room reply" << reply;
    if (!BilibiliLiveChannel::isApplied(reply))
        return false;

    // Emptied so that the check below cannot judge the first write's answer again.
    reply.clear();
    if (!post(apiUrl(QStringLiteral("/liveact/live_status_mng")), BilibiliLiveChannel::statusBody(roomId, rtmpType),
              cookieHeader, "channel: live status", &reply))
        return false;
    LY_SLOG << "channel: live status reply" << reply;
    return BilibiliLiveChannel::isApplied(reply);
}

} // namespace

BilibiliLiveChannel::BilibiliLiveChannel(QWidget *parent)
    : LYBasicLiveChannel(parent)
    , areaPages(new QStackedWidget)
    , areaButtons(firstLevelButtons, LYCategoryButtons::ColumnLook)
    , entryButtons(secondLevelButtons, LYCategoryButtons::TagLook)
{
    channelForm->scrollArea->setWidget(areaPages);
    channelForm->scrollArea->setMinimumHeight(250);
    hideLowerLevels();
    channelForm->widget_define->hide();
}

// areaPages belongs to the form's scroll area.
BilibiliLiveChannel::~BilibiliLiveChannel() = default;

QString BilibiliLiveChannel::roomIdOf(const QString &roomUrl)
{
    const QString root = BilibiliWeb::liveRoot();
    // With a root R, the address R followed by 123 gives 123. Without a known root the address
    // comes back unchanged.
    return root.isEmpty() ? roomUrl : QString(roomUrl).remove(root);
}

QString BilibiliLiveChannel::editBody(const QString &roomName, const QString &roomId, const QString &rtmpType)
{
    using BilibiliWeb::encoded;
    // Encoding keeps a title from breaking the form: a&b goes out as a%26b instead of starting a
    // new field.
    return QStringLiteral("tags=&title=") + encoded(roomName) + QStringLiteral("&description=")
        + encoded(QStringLiteral("<p></p>")) + QStringLiteral("&roomid=") + encoded(roomId) + QStringLiteral("&area=")
        + encoded(rtmpType);
}

QString BilibiliLiveChannel::statusBody(const QString &roomId, const QString &rtmpType)
{
    using BilibiliWeb::encoded;
    // The same entry id that editBody sends as "area" is named "area_v2" in this request.
    return QStringLiteral("status=1&roomid=") + encoded(roomId) + QStringLiteral("&area_v2=") + encoded(rtmpType);
}

bool BilibiliLiveChannel::isApplied(const QString &reply)
{
    const QJsonDocument doc = LYJsonText::read(reply.toUtf8());
    if (!doc.isObject())
        return false;
    const QJsonObject answer = doc.object();
    // A missing code is accepted, a present one has to be zero. So {"code":0,"msg":""} and {} both
    // pass, while {"code":0,"msg":"no"} fails on its message.
    if (answer.contains(QLatin1String("code")) && !BilibiliWeb::codeIsZero(answer))
        return false;
    const QJsonValue msg = answer.value(QLatin1String("msg"));
    return !msg.isString() || msg.toString().isEmpty();
}

bool BilibiliLiveChannel::initRtmpType(QString roomId)
{
    // The task works on a copied id and touches no widget; all widget work is left to the second
    // function.
    runTask([roomId]() { return load(roomId); },
            [this](const Loaded &loaded) { initRtmpTypeGui(loaded.title, loaded.areaId, loaded.areas); });
    return true;
}

void BilibiliLiveChannel::setLiveInfo(QString choice, QString cookie)
{
    runTask([choice, cookie]() { return apply(choice, cookie); }, [this](bool applied) { runSetLiveInfo(applied); });
}

void BilibiliLiveChannel::initRtmpTypeGui(QString roomName, QString rtmpType, QString html)
{
    // A missing, malformed or empty list all end up as an empty array. That counts as a failed
    // load, and returning here keeps the title and area from being stored.
    const QJsonArray areas = BilibiliWeb::object(html).value(QLatin1String("data")).toArray();
    if (areas.isEmpty()) {
        resetPage();
        setErrorText(LYTranslation::instance()->getTranlation(QStringLiteral("LYLoadDataFailed")));
        return;
    }
    LYResolveJson *json = LYResolveJson::instance();
    if (!roomName.isEmpty()) {
        channelForm->lineEdit_roomName->setText(roomName);
        LY_SLOG << "channel: title" << roomName;
        json->setString(loadedSettingText, kRoomName, roomName);
    }
    if (!rtmpType.isEmpty()) {
        LY_SLOG << "channel: area" << rtmpType;
        // loadedSettingText records what the room has now, even an area the list does not offer;
        // chosenSetting takes it only on a match below.
        json->setString(loadedSettingText, kRtmpType, rtmpType);
    }

    for (int i = 0; i < areas.size(); ++i) {
        const QJsonObject area = areas.at(i).toObject();
        QPushButton *areaButton = areaButtons.addButton(channelForm->gridLayout_Button, i, kAreaColumns,
                                                        LYJsonText::text(area.value(QLatin1String("name"))));
        auto *page = new QWidget;
        // Button i and page i are made in the same pass, so the area's index also selects its
        // page. This holds as long as areaPages has no pages before the loop.
        areaPages->addWidget(page);
        QGridLayout *pageGrid = LYCategoryButtons::makeGrid(page, 16, 7, Qt::AlignTop);

        const QJsonArray entries = area.value(QLatin1String("list")).toArray();
        for (int k = 0; k < entries.size(); ++k) {
            const QJsonObject entry = entries.at(k).toObject();
            const QString id = LYJsonText::text(entry.value(QLatin1String("id")));
            QPushButton *button =
                entryButtons.addButton(pageGrid, k, kEntryColumns, LYJsonText::text(entry.value(QLatin1String("name"))));
            // Only an area the list offers counts as chosen: for any other
            // the streamer picks one.
            if (!rtmpType.isEmpty() && id == rtmpType) {
                // Preselects the room's current area, so applying without a click keeps it. Both
                // levels are highlighted and the page holding the entry is brought to the front.
                json->setString(chosenSetting, kRtmpType, rtmpType);
                areaButton->setStyleSheet(LYCategoryButtons::styleSheet(LYCategoryButtons::ColumnLook, true));
                button->setStyleSheet(LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, true));
                areaPages->setCurrentIndex(i);
            }
            // The id is captured by value because the click comes long after this pass has ended.
            // It replaces any preselected category.
            connect(button, &QPushButton::clicked, this, [this, id]() {
                channelForm->lineEdit_defineGameName->clear();
                LYResolveJson::instance()->setString(chosenSetting, kRtmpType, id);
                LY_SLOG << "channel: chosen" << id;
            });
        }
        // Switching areas only changes the visible page; the choice stays as it was until an entry
        // is clicked.
        connect(areaButton, &QPushButton::clicked, this, [this, i]() {
            areaPages->setCurrentIndex(i);
            LY_SLOG << "show";
        });
    }
    channelForm->stackedWidget->setCurrentIndex(0);
}
