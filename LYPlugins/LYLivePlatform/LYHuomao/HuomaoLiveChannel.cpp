/*
 * Fills the channel dialog from the room-settings page and sends the user's title and category
 * back to the site. Loading fetches the page in a task and hands its text to initRtmpTypeGui,
 * which sets the title, records the present category and builds the category buttons. Sending
 * reads the page again, takes the room id, notice and introduction from it, and posts the title
 * and then the whole room form. The two halves share the setting JSON, whose members are named by
 * kRoomName and kRtmpType.
 */
#include "HuomaoLiveChannel.h"

#include "HuomaoPages.h"
#include "HuomaoWebAddress.h"
#include "LYCurlSimple.h"
#include "LYPlatformAddress.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "LYTranslation.h"
#include "LYWebRequest.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include <string>

// Posted texts are logged by their length only.

namespace {

const QString kRoomName = QStringLiteral("roomName");
const QString kRtmpType = QStringLiteral("rtmpType");
constexpr int kColumns = 6;

// A GET with the login cookie, sent only to a host of the web host's domain.
QString getWithCookie(const QString &url, const QString &cookie)
{
    if (url.isEmpty()) {
        LY_SLOG << "channel: no web host (services.ini huomao.web)";
        return QString();
    }
    // The address can come from initRtmpType's caller, so its host is checked here, before the
    // cookie is attached.
    if (!LYWebRequest::onSite(url, HuomaoWebAddress::siteDomain())) {
        LY_SLOG << "channel: the settings page is not under the web host's domain; not asked";
        return QString();
    }
    const LYWebRequest::Reply page = LYWebRequest::get(url, cookie.toUtf8().toStdString());
    // A failure is only logged here; callers notice it by the room or the categories they can't
    // find in the text.
    if (!page.ok())
        LY_SLOG << "channel: settings page failed:" << page.error;
    return page.body;
}

bool apply(const QString &settingJson, const QString &cookie)
{
    LYResolveJson *json = LYResolveJson::instance();
    const QString title = json->getString(settingJson, kRoomName);
    const QString gid = json->getString(settingJson, kRtmpType);
    // The page is read afresh at the time of sending, so that the notice and introduction sent
    // back are the site's present ones and not those from when the dialog was opened.
    const QString page = getWithCookie(HuomaoWebAddress::roomSettingsUrl(), cookie);
    const QString roomId = HuomaoPages::roomAddress(page);
    const QString notice = HuomaoPages::notice(page);
    const QString content = HuomaoPages::introduction(page);
    LY_SLOG << "channel: room" << roomId;
    LY_SLOG << QStringLiteral("channel: notice of %1 characters, introduction of %2 characters")
                   .arg(notice.size())
                   .arg(content.size());
    // Without the settings page the form would go out with the notice and
    // introduction emptied.
    if (roomId.isEmpty()) {
        LY_SLOG << "channel: no room on the settings page; nothing sent";
        return false;
    }
    const std::string cookieText = cookie.toUtf8().toStdString();
    LYCurlSimple curl;
    char error[CURL_ERROR_SIZE] = {0};
    std::string answer;
    LY_SLOG << QStringLiteral("channel: title of %1 characters").arg(title.size());
    // The outcome of this request is only logged. The room form below carries the title once more,
    // as "channel", and is sent even when this request failed.
    const CURLcode named = curl.PostSimple(
        HuomaoWebAddress::url(HuomaoWebAddress::webKey(), QStringLiteral("/myroom/ShumNoomName")).toStdString(),
        HuomaoLiveChannel::titleBody(title).toStdString(), error, answer, cookieText, nullptr);
    LY_SLOG << "channel: title request" << (named == CURLE_OK ? "sent" : error);

    // The buffer is used for both requests; clearing it keeps the title's answer out of the log
    // line for the form.
    answer.clear();
    const CURLcode edited = curl.PostSimpleWithHeader(
        HuomaoWebAddress::url(HuomaoWebAddress::webKey(), QStringLiteral("/myroom/editRoomInfo")).toStdString(),
        HuomaoLiveChannel::roomFormBody(roomId, title, notice, content, gid).toStdString(), error, answer, cookieText,
        nullptr);
    if (edited == CURLE_OK)
        LY_SLOG << "channel: room form answer:" << QString::fromStdString(answer).left(200);
    else
        LY_SLOG << "channel: room form failed:" << error;
    // True means that the form's transfer went through. The site's own answer is logged, cut to
    // 200 characters, but not examined.
    return edited == CURLE_OK;
}

} // namespace

HuomaoLiveChannel::HuomaoLiveChannel(QWidget *parent)
    : LYBasicLiveChannel(parent)
    , categoryButtons(firstLevelButtons, LYCategoryButtons::TagLook)
{
    HuomaoWebAddress::registerAddresses();
    useOneCategoryLevel();
}

// The grid and the buttons belong to the form's widgets.
HuomaoLiveChannel::~HuomaoLiveChannel() = default;

QString HuomaoLiveChannel::titleBody(const QString &title)
{
    return LYPlatformAddress::param(QStringLiteral("room_name"), title);
}

QString HuomaoLiveChannel::roomFormBody(const QString &roomId, const QString &title, const QString &notice,
                                        const QString &content, const QString &gid)
{
    // The pairs hold references to the parameters, so the array must not outlive this call.
    const QPair<const char *, const QString &> fields[] = {
        {"room_id", roomId}, {"channel", title}, {"notice", notice}, {"content", content}, {"gid", gid}};
    QStringList body;
    for (const auto &f : fields)
        body << LYPlatformAddress::param(QLatin1String(f.first), f.second);
    return body.join(QLatin1Char('&'));
}

bool HuomaoLiveChannel::initRtmpType(QString url, QString cookie)
{
    // The task works on its own copies of both texts and touches no widget; the page text then
    // goes to initRtmpTypeGui.
    runTask([url, cookie]() { return getWithCookie(url, cookie); },
            [this](const QString &html) { initRtmpTypeGui(html); });
    return true;
}

void HuomaoLiveChannel::initRtmpTypeGui(QString html)
{
    LYResolveJson *json = LYResolveJson::instance();
    const QString title = HuomaoPages::currentTitle(html);
    const QString current = HuomaoPages::currentCategory(html);
    // A title that was not found leaves the edit field and the loaded setting as they are.
    if (!title.isEmpty()) {
        channelForm->lineEdit_roomName->setText(title);
        json->setString(loadedSettingText, kRoomName, title);
    }
    // The present category goes into the chosen setting as well as the loaded one, so that it
    // stands as the choice when no button is clicked.
    if (!current.isEmpty()) {
        json->setString(chosenSetting, kRtmpType, current);
        json->setString(loadedSettingText, kRtmpType, current);
    }
    const QList<HuomaoPages::Category> items = HuomaoPages::categories(html);
    // No categories means that the read failed or the page was not the expected one; both end in
    // the same load error.
    if (items.isEmpty()) {
        resetPage();
        setErrorText(LYTranslation::instance()->getTranlation(QStringLiteral("LYLoadDataFailed")));
        return;
    }
    QGridLayout *grid = LYCategoryButtons::makeGrid(channelForm->scrollAreaWidgetContents_4, 7, 7);
    for (int i = 0; i < items.size(); ++i) {
        const QString gid = items.at(i).gid;
        QPushButton *button = categoryButtons.addButton(grid, i, kColumns, items.at(i).name);
        if (!current.isEmpty() && gid == current)
            categoryButtons.choose(button);
        // Each handler holds its own copy of the category key, because items is gone by the time a
        // button is clicked.
        connect(button, &QPushButton::clicked, this, [this, gid]() {
            LY_SLOG << "channel: category" << gid;
            LYResolveJson::instance()->setString(chosenSetting, kRtmpType, gid);
        });
    }
    channelForm->stackedWidget->setCurrentIndex(0);
}

void HuomaoLiveChannel::setLiveInfo(QString settingJson, QString cookie)
{
    runTask([settingJson, cookie]() { return apply(settingJson, cookie); },
            [this](bool isSuccess) { runSetLiveInfo(isSuccess); });
}
