/*
 * Loads the room's title, category and category list from the settings page, lets the user choose,
 * and posts the values that changed. Page and update requests run in background tasks whose
 * results come back to the form's methods. Two JSON texts carry the state: loadedSettingText holds
 * what the page said and is the baseline for apply, while chosenSetting takes the clicked
 * category. The page must be loaded before setLiveInfo, or there is no baseline to compare with.
 */
#include "PandaLiveChannel.h"

#include "LYCurlSimple.h"
#include "LYJsonText.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "LYTranslation.h"
#include "PandaWebAddress.h"
#include "PandaWebHost.h"

#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

namespace {

const QString kRoomName = QStringLiteral("roomName");
const QString kType = QStringLiteral("rtmpType");

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

// The anchor's settings page, for the room the user request names.
QString load(const QString &cookie)
{
    LYCurlSimple curl;
    const PandaWebHost::User me = PandaWebHost::user(curl, cookie);
    const QString url = PandaWebAddress::url(PandaWebAddress::webKey(), QStringLiteral("/setting"),
                                             PandaWebAddress::param(QStringLiteral("roomid"), me.roomId));
    // The empty page this returns holds no category list, so initRtmpTypeGui shows the failure
    // text.
    if (url.isEmpty())
        return QString();
    const QString page = curl.GetSimple(url, cookie.toUtf8().toStdString(), nullptr);
    if (curl.lastError() != CURLE_OK)
        LY_SLOG << "channel: settings page request failed:" << curl.lastErrorString();
    return page;
}

// Posts each value of the choice that differs from what was loaded.
bool apply(const QString &loaded, const QString &setting, const QString &cookie)
{
    LYCurlSimple curl;
    const PandaWebHost::User me = PandaWebHost::user(curl, cookie);
    const struct
    {
        const QString &key;
        const char *formName;
    } updates[] = {{kRoomName, "name"}, {kType, "classification"}};
    // Stays true when nothing changed, so a choice equal to the loaded setting counts as a success
    // without a post.
    bool applied = true;
    for (const auto &u : updates) {
        const QString value = field(setting, u.key);
        if (value == field(loaded, u.key))
            continue;
        const QString body = PandaWebAddress::param(QStringLiteral("token"), me.token) + QLatin1Char('&')
                             + PandaWebAddress::param(QLatin1String(u.formName), value);
        QString answer;
        const bool ok = PandaWebHost::post(curl, QStringLiteral("/live_set"), body, cookie, &answer)
                        && PandaLiveChannel::isApplied(answer);
        LY_SLOG << QStringLiteral("channel: %1 %2").arg(QLatin1String(u.formName), ok ? "applied" : "refused");
        // A refused title does not stop the category post: with the title refused and the category
        // applied the result is false, yet the category has changed.
        applied = applied && ok;
    }
    return applied;
}

} // namespace

PandaLiveChannel::PandaLiveChannel(QWidget *parent)
    : LYBasicLiveChannel(parent)
    , categoryButtons(firstLevelButtons, LYCategoryButtons::TagLook)
{
    useOneCategoryLevel();
}

// The grid and the buttons belong to the form's widgets.
PandaLiveChannel::~PandaLiveChannel() = default;

bool PandaLiveChannel::initRtmpType(QString cookie)
{
    runTask([cookie]() { return load(cookie); }, [this](const QString &page) { initRtmpTypeGui(page); });
    return true;
}

void PandaLiveChannel::setLiveInfo(QString settingJson, QString cookie)
{
    // Read before the task starts, so the background code works on its own copy and touches no
    // member.
    const QString loaded = loadedSetting();
    runTask([loaded, settingJson, cookie]() { return apply(loaded, settingJson, cookie); },
            [this](bool isSuccess) { runSetLiveInfo(isSuccess); });
}

QString PandaLiveChannel::titleOf(const QString &page)
{
    return LYResolveJson::instance()->regexFrom(page, QStringLiteral("placeholder=\".+?\" value=\"(.+?)\" /></div>"));
}

QString PandaLiveChannel::categoryOf(const QString &page)
{
    // The object between "classification": and the character before
    // "instroduction":" (as the platform spells it).
    const QString open = QStringLiteral("\"classification\":");
    const int start = page.indexOf(open);
    if (start < 0)
        return QString();
    const int from = start + open.size();
    const int end = page.indexOf(QStringLiteral("\"instroduction\":\""), from);
    // Catches a missing end mark (-1) and one right at from, whose length of -1 would make mid
    // return the rest of the page.
    if (end <= from)
        return QString();
    // The 1 drops the comma after the object: in
    // "classification":{"ename":"lol"},"instroduction":" from is 17 and end is 33, so mid takes
    // the 15 characters of {"ename":"lol"}.
    return field(page.mid(from, end - 1 - from), QStringLiteral("ename"));
}

QStringList PandaLiveChannel::categoriesOf(const QString &page)
{
    LYResolveJson *json = LYResolveJson::instance();
    // The lazy match ends at the first comma followed by white space, so commas without a space
    // inside the list do not cut it.
    return json->getArrayWithoutKey(json->regexFrom(page, QStringLiteral("LIVE_TYPES = (.+?),\\s")));
}

bool PandaLiveChannel::isApplied(const QString &answer)
{
    const QJsonDocument doc = LYJsonText::read(answer.toUtf8());
    if (!doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    // Checked before errno, so a non-empty message refuses the update even when errno is 0.
    if (!LYJsonText::text(o.value(QLatin1String("errmsg"))).isEmpty())
        return false;
    const QJsonValue errorNumber = o.value(QLatin1String("errno"));
    if (errorNumber.isUndefined())
        return true;
    // Accepts 0 and "0"; null or true is refused before its text is compared.
    return (errorNumber.isDouble() || errorNumber.isString()) && LYJsonText::text(errorNumber) == QLatin1String("0");
}

void PandaLiveChannel::initRtmpTypeGui(QString html)
{
    LYResolveJson *json = LYResolveJson::instance();
    const QString title = titleOf(html);
    const QString ename = categoryOf(html);
    if (!title.isEmpty()) {
        channelForm->lineEdit_roomName->setText(title);
        json->setString(loadedSettingText, kRoomName, title);
    }
    if (!ename.isEmpty()) {
        // The present category counts as chosen.
        json->setString(chosenSetting, kType, ename);
        // Storing the same ename in both texts makes an untouched category compare equal in apply,
        // so it is not posted.
        json->setString(loadedSettingText, kType, ename);
    }

    const QStringList items = categoriesOf(html);
    if (items.isEmpty()) {
        resetPage();
        setErrorText(LYTranslation::instance()->getTranlation(QStringLiteral("LYLoadDataFailed")));
        return;
    }
    if (!grid)
        grid = LYCategoryButtons::makeGrid(channelForm->scrollAreaWidgetContents_4, 7, 7);
    for (int i = 0; i < items.size(); ++i) {
        const QString item = items.at(i);
        const QString itemType = field(item, QStringLiteral("ename"));
        QPushButton *button = categoryButtons.addButton(grid, i, kColumns, field(item, QStringLiteral("cname")));
        // Without the emptiness test, items lacking an ename would be marked when the page names
        // no category.
        if (itemType == ename && !ename.isEmpty())
            button->setStyleSheet(LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, true));
        connect(button, &QPushButton::clicked, this, [this, button, itemType]() { choose(button, itemType); });
    }
    channelForm->stackedWidget->setCurrentIndex(0);
}

void PandaLiveChannel::choose(QPushButton *button, const QString &ename)
{
    categoryButtons.choose(button);
    LY_SLOG << "channel: category" << ename;
    LYResolveJson::instance()->setString(chosenSetting, kType, ename);
}
