/*
 * Runs the settings window of the chat wall and steers the walls (m_group) and the speech queue
 * (m_tts) from it. Chat records and room figures handed in by the host pass straight to the walls,
 * and what the walls offer for speech goes by signal to m_tts. The switches live as strings in
 * config.ini: clicks write and apply them at once, while startLiving, TTSActive and showEvent read
 * them back. The room list is the stored address split at '|', and one index ties together a room,
 * its row, its check box and its wall.
 */
#include "LYDanMuSetting.h"

#include "LYDanMuTTS.h"
#include "LYDanMuUI.h"
#include "LYDanMuUIGroup.h"
#include "LYDataBase.h"
#include "LYWallLog.h"
#include "ui_LYDanMuSetting.h"

#include <LYFile.h>
#include <LYResolveJson.h>
#include <LYTranslation.h>
#include <platform/LYAppDataFolder.h>

#include <QDesktopServices>
#include <QFileDialog>
#include <QMouseEvent>
#include <QUrl>

namespace {

QString tr_(const char *key)
{
    return LYTranslation::instance()->getTranlation(QLatin1String(key));
}

QString boolText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// The platforms this dialog serves, by the word found in a room address.
const char *const Supported[][2] = {
    {"douyu", "LYDouyuName"},     {"longzhu", "LYLongzhuName"}, {"panda", "LYPandaName"},
    {"zhanqi", "LYZhanqiName"},   {"quanmin", "LYQuanminName"}, {"bilibili", "LYBiliName"},
    {"huya", "LYHuyaName"},       {"inke", "LYInkeName"},       {"chushou", "LYChushouName"},
    {"163", "LYWYCCName"},
};

// Where a wall docks: 282 pixels left of the dialog, and how near counts.
const int DockOffset = 282;

} // namespace

LYDanMuSetting::LYDanMuSetting(QWidget *parent)
    : LYBasicDialog(parent)
    , ui(new Ui::LYDanMuSetting)
    , m_group(nullptr)
    , m_tts(nullptr)
    , m_config(Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/config.ini")))
{
    // setupUi also connects slots named on_<object>_<signal> to the widgets of that name. The
    // slots of that form below have no connect call of their own, so renaming one or its widget
    // cuts the link without a compile error.
    ui->setupUi(this);
    setFixedSize(520, 500);

    // Neither the group nor the speech object gets a QObject parent, so Qt will not free them; the
    // destructor does.
    m_group = new LYDanMuUIGroup(nullptr);
    connect(m_group, &LYDanMuUIGroup::closeDanMuUISignal, this, &LYDanMuSetting::closeDanMuUISlot);
    connect(m_group, &LYDanMuUIGroup::reconnectDanMuUISignal, this, &LYDanMuSetting::reconnectDanMuUISlot);
    m_tts = new LYDanMuTTS(nullptr);
    // The walls never call the speech object themselves: a gift or chat line reaches it only
    // through these two connections.
    connect(m_group, &LYDanMuUIGroup::giftInfoCountSignal, m_tts, &LYDanMuTTS::giftInfoCountSlot);
    connect(m_group, &LYDanMuUIGroup::barrageBroadcastSignal, m_tts, &LYDanMuTTS::barrageBroadcastSlot);

    // First-run values, as group, key and text. A key is written only when it reads as empty, so a
    // choice the user has stored survives the next start.
    const char *const defaults[][3] = {
        {"DanMu", "enableTTS", "false"},      {"DanMu", "enableBarrageTTS", "false"},
        {"DanMu", "sendGiftEffects", "false"}, {"DanMu", "danmuToTV", "true"},
        {"DanMu", "userInTips", "true"},      {"DanMu", "giftThanks", "true"},
        {"DanMu", "music", "false"},          {"LiveData", "LiveDataChecked", "true"},
    };
    for (const auto &d : defaults)
        if (setting(d[0], d[1]).isEmpty())
            store(d[0], d[1], QLatin1String(d[2]));
    ui->lineEdit_SimpleOutPath->setReadOnly(true);
    // The gift folder is chosen and created only while no path is stored; a path the user picked
    // is neither replaced nor created here.
    if (setting("DanMuSetting", "FilePath").isEmpty()) {
        const QString folder = Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/DanMuGiftMsg"));
        Rara::LYAppDataFolder::makeFolder(folder);
        store("DanMuSetting", "FilePath", folder);
    }
    const QString icons = Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/PlatformGiftIcon"));
    Rara::LYAppDataFolder::makeFolder(icons);
    ui->widget->hide();
    ui->horizontalSlider->setRange(0, 100);
    // Set before valueChanged is connected, so onSliderChangeSlot does not run for it. The label
    // is therefore filled by hand at the end of the constructor, and a wall sets the same 80 in
    // its own constructor.
    ui->horizontalSlider->setValue(80);

    // The button ids double as the voice number that is stored under TTSrole and passed to
    // setTTSRole: 0 for the first radio button of each row, 1 for the second.
    m_giftVoices.addButton(ui->radioButton_women, 0);
    m_giftVoices.addButton(ui->radioButton_man, 1);
    m_chatVoices.addButton(ui->radioButton_barrageWomen, 0);
    m_chatVoices.addButton(ui->radioButton_barrageMen, 1);
    // The position in m_roomRows and m_roomBoxes is the room index. A further room needs an entry
    // in both lists, in the same order, and its own connect.
    m_roomRows.append(ui->widget_1);
    for (int i = 0; i < m_roomRows.size(); ++i)
        m_group->setDanMuUIVisible(i, false);
    m_roomBoxes.append(ui->checkBox_url_1);
    connect(ui->checkBox_url_1, &QCheckBox::clicked, this, &LYDanMuSetting::onCheckBoxUrlClicked);
    connect(ui->horizontalSlider, &QSlider::valueChanged, this, &LYDanMuSetting::onSliderChangeSlot);
    connect(ui->checkBox_Penetrate, &QCheckBox::clicked, this, &LYDanMuSetting::onCheckButtonPenetrateClicked);
    connect(ui->checkBox_TTSSwitch, &QCheckBox::clicked, this, &LYDanMuSetting::onCheckBoxTTSSwitchClicked);
    connect(ui->checkBox_barrageTTS, &QCheckBox::clicked, this, &LYDanMuSetting::onCheckBoxBarrageTTSClicked);
    connect(ui->radioButton_women, &QRadioButton::clicked, this, &LYDanMuSetting::onRadioButtonSexClicked);
    connect(ui->radioButton_man, &QRadioButton::clicked, this, &LYDanMuSetting::onRadioButtonSexClicked);
    connect(ui->radioButton_barrageWomen, &QRadioButton::clicked, this,
            &LYDanMuSetting::onRadioButtonSexBarrageClicked);
    connect(ui->radioButton_barrageMen, &QRadioButton::clicked, this,
            &LYDanMuSetting::onRadioButtonSexBarrageClicked);
    connect(ui->checkBox_SendGiftEffects, &QCheckBox::clicked, this,
            &LYDanMuSetting::oncheckBox_SendGiftEffectsClicked);
    connect(ui->pushButton_BrowseFile, &QPushButton::clicked, this, &LYDanMuSetting::onBrowseFileButtonClicked);
    connect(ui->pushButton_path, &QPushButton::clicked, this, &LYDanMuSetting::onPathButtonClicked);
    ui->label_slider->setText(QStringLiteral("%1%").arg(ui->horizontalSlider->value()));
}

LYDanMuSetting::~LYDanMuSetting()
{
    // This frees only the struct of pointers; the widgets themselves are children of the dialog
    // and go with its base class.
    delete ui;
    delete m_group;
    delete m_tts;
}

QString LYDanMuSetting::setting(const char *group, const char *key) const
{
    return m_config.getConfigStr(QLatin1String(group), QLatin1String(key));
}

void LYDanMuSetting::store(const char *group, const char *key, const QString &value)
{
    m_config.setConfigStr(QLatin1String(group), QLatin1String(key), value);
}

// Number of rooms that can be indexed in all four places at once. With an address "a|b" there are
// two rooms but the constructor appends one row and one box, so the result is at most 1 and only
// "a" gets a wall.
int LYDanMuSetting::roomCount() const
{
    return qMin(qMin(m_rooms.size(), m_roomRows.size()), qMin(m_roomBoxes.size(), m_group->count()));
}

bool LYDanMuSetting::anyWallVisible()
{
    for (int i = 0; i < m_roomRows.size(); ++i)
        if (m_group->getDanMuUIVisiable(i))
            return true;
    return false;
}

// The group takes the room address last, while this method takes it first. Both text arguments are
// QString, so swapping them would still compile.
void LYDanMuSetting::RecvDanMuMsg(QString roomUrl, QString json, int kind)
{
    m_group->showDanMuUIText(json, kind, roomUrl);
}

void LYDanMuSetting::getRoomInfo(QString roomUrl, QString json)
{
    m_group->showDanMuUIRoomInfo(json, roomUrl);
}

// Speech runs only with a wall on screen and at least one stored switch on. The scope is set
// before the queue is started, so that it begins with the right kinds. On the other path only the
// queue is stopped: the walls keep their broadcast flags.
void LYDanMuSetting::TTSActive(bool on)
{
    if (on && anyWallVisible()) {
        const bool gift = setting("DanMu", "enableTTS") == QLatin1String("true");
        const bool chat = setting("DanMu", "enableBarrageTTS") == QLatin1String("true");
        m_tts->setTTSScope(gift, chat);
        m_tts->setTTSActive(gift || chat);
        m_group->setDanMuUIBroadcastBarrage(chat);
        m_group->setDanMuUIBroadcastGift(gift);
        return;
    }
    m_tts->setTTSActive(false);
}

// Brings the walls and the listeners to the stored state at the start of a show. The clearing
// comes first because LYDanMuUI::clearDanMuUI also drops a wall's gift-effect flag, which is
// switched on again further down.
void LYDanMuSetting::startLiving()
{
    m_group->clearAllDanMuUI();
    TTSActive(true);
    m_group->updatePlatformName();
    const QString address = setting("Live", "LiveRoomUrl");
    // Sends the stored switch to the listeners whether it is on or off, but only ever ticks the
    // box, never unticks it. setChecked does not emit clicked, so ticking does not run the click
    // slot and write the setting again.
    const auto announce = [this](const char *key, QCheckBox *box, void (LYDanMuSetting::*signal)(bool)) {
        const bool on = setting("DanMu", key) == QLatin1String("true");
        if (on)
            box->setChecked(true);
        emit(this->*signal)(on);
    };
    announce("danmuToTV", ui->checkBox_danmuToTV, &LYDanMuSetting::danmuToTVChecked);
    announce("userInTips", ui->checkBox_userIn, &LYDanMuSetting::userInChecked);
    announce("giftThanks", ui->checkBox_giftThanks, &LYDanMuSetting::giftThanksChecked);
    const bool music = setting("DanMu", "music") == QLatin1String("true");
    if (music)
        ui->checkBox_music->setChecked(true);
    emit musicChecked(music, ui->lineEdit_musicID->text());
    if (setting("DanMu", "sendGiftEffects") == QLatin1String("true"))
        m_group->setDanMuUIUFO(true);
    // The switches above are announced even when no room is set; only the room setup is skipped,
    // and m_rooms then keeps its earlier content.
    if (address.isEmpty())
        return;
    m_rooms = address.split(QLatin1Char('|'));
    for (int i = 0; i < roomCount(); ++i) {
        m_roomRows.at(i)->show();
        m_roomBoxes.at(i)->setText(checkBoxText(m_rooms.at(i), i));
        m_group->setDanMuUIUrl(i, m_rooms.at(i));
    }
}

void LYDanMuSetting::stopLiving()
{
    // The show's last gifts are in the ledger's file before anyone reads it.
    LYDataBase::commitGifts();
    m_group->setDanMuUIUFO(false);
    m_tts->setTTSActive(false);
    // Only the listeners are told "off". The stored switches and the boxes stay as they are, so
    // the next startLiving announces the user's choice again.
    emit danmuToTVChecked(false);
    emit userInChecked(false);
    emit giftThanksChecked(false);
}

// Any code but 0 hides the rows and walls and leaves the rooms alone. Code 0 reads the stored
// address again and rebuilds rows, labels and walls from it.
void LYDanMuSetting::currentLiveError(int code)
{
    if (code != 0) {
        for (int i = 0; i < m_roomRows.size(); ++i) {
            m_roomRows.at(i)->hide();
            m_group->setDanMuUIVisible(i, false);
        }
        return;
    }
    const QString address = setting("Live", "LiveRoomUrl");
    QString visibleLabel;
    for (int i = 0; i < m_roomBoxes.size(); ++i)
        if (m_group->getDanMuUIVisiable(i))
            visibleLabel = m_roomBoxes.at(i)->text();
    // The box label contains the room address (see checkBoxText). While a wall is visible and its
    // label still holds the stored address, its lines are kept; with no visible wall, or after a
    // change of address, the walls are emptied.
    const bool cleared = visibleLabel.isEmpty() || !visibleLabel.contains(address);
    if (cleared)
        m_group->clearAllDanMuUI();
    m_group->updatePlatformName();
    for (QWidget *row : qAsConst(m_roomRows))
        row->hide();
    if (address.isEmpty()) {
        for (int i = 0; i < m_roomRows.size(); ++i)
            m_group->setDanMuUIVisible(i, false);
        return;
    }
    m_rooms = address.split(QLatin1Char('|'));
    const int rooms = qMin(m_rooms.size(), qMin(m_roomRows.size(), m_roomBoxes.size()));
    for (int i = 0; i < rooms; ++i) {
        // Walls line up leftwards from the dialog: -282 for index 0, -564 for index 1. With the
        // dialog at x = 1000 the first wall goes to 718 and, being 280 wide, ends two pixels short
        // of the dialog.
        const int offset = -DockOffset * (i + 1);
        QCheckBox *box = m_roomBoxes.at(i);
        m_roomRows.at(i)->show();
        box->show();
        const QString label = checkBoxText(m_rooms.at(i), i);
        box->setText(label);
        // Shown again, the wall stores the old room's geometry under the old
        // address and loads the new room's.
        m_group->setDanMuUIUrl(i, m_rooms.at(i));
        if (m_group->getDanMuUIVisiable(i) && cleared) {
            m_group->setDanMuUIVisible(i, false);
            m_group->setDanMuUIVisible(i, true);
        }
        // Only a hidden wall is placed beside the dialog, so one the user has on screen is not
        // pulled away.
        if (!m_group->getDanMuUIVisiable(i))
            m_group->moveDanMuUI(i, x() + offset, y());
        // checkBoxText puts this very text into the label when no platform matches, so the label
        // itself tells whether the room is served. Changing the wording in one place only would
        // break the test here and in showEvent.
        if (label.contains(tr_("LYPlatfromNotFound"))) {
            box->setEnabled(false);
            box->setChecked(false);
            m_group->setDanMuUIVisible(i, false);
        } else {
            box->setEnabled(true);
            box->setChecked(true);
            // With the dialog hidden the box is ticked but no wall pops up; showEvent shows it
            // when the dialog is next opened.
            if (isVisible())
                m_group->setDanMuUIVisible(i, true);
        }
    }
}

void LYDanMuSetting::hideAllUI()
{
    hide();
    m_group->hideAllDanMuUI();
}

// Builds the box label and decides on the way whether the platform is served. Index 0 gets no
// number and index 1 gets "2". Callers read the outcome from the text, so both kinds of label have
// to keep the address in them.
QString LYDanMuSetting::checkBoxText(QString url, int index)
{
    const QString head = tr_("LYShowDanmuBoard") + (index == 0 ? QString() : QString::number(index + 1))
                         + QStringLiteral(" : ") + url + QLatin1Char(' ');
    QString word;
    for (const char *pattern : {"\\.(.+?).com", "\\.(.+?).tv", "\\.(.+?).cn", "//(.+?).tv", "//(.+?).com"}) {
        word = LYResolveJson::instance()->regexFrom(url, QLatin1String(pattern));
        if (!word.isEmpty())
            break;
    }
    for (const auto &row : Supported) {
        // A fallback that looks at the whole address, for when the word found is not exactly
        // "panda". Rows are tested in table order, so an exact match in an earlier row wins over
        // it.
        const bool panda = qstrcmp(row[0], "panda") == 0 && url.indexOf(QLatin1String("panda")) > 0;
        if (word == QLatin1String(row[0]) || panda)
            return head + tr_("LYChinaLeftBrackets") + tr_(row[1]) + tr_("LYChinaRightBrackets");
    }
    // An address of 30 characters or more pushes the notice onto a second line of the box.
    return url + (url.size() >= 30 ? QStringLiteral("\n") : QString()) + tr_("LYPlatfromNotFound");
}

// Opening the dialog rebuilds the room rows from the stored address and puts the walls of served
// rooms on screen, then loads the switches. The rows are hidden first so that one left from a
// longer room list does not remain.
void LYDanMuSetting::showEvent(QShowEvent *event)
{
    LYBasicDialog::showEvent(event);
    for (QWidget *row : qAsConst(m_roomRows))
        row->hide();
    const QString address = setting("Live", "LiveRoomUrl");
    if (address.isEmpty()) {
        for (int i = 0; i < m_roomRows.size(); ++i)
            m_group->setDanMuUIVisible(i, false);
    } else {
        m_rooms = address.split(QLatin1Char('|'));
        const int rooms = qMin(m_rooms.size(), qMin(m_roomRows.size(), m_roomBoxes.size()));
        for (int i = 0; i < rooms; ++i) {
            QCheckBox *box = m_roomBoxes.at(i);
            m_roomRows.at(i)->show();
            const QString label = checkBoxText(m_rooms.at(i), i);
            box->setText(label);
            // The address has to be set before the wall is shown, since LYDanMuUI::showEvent loads
            // position and height by the address it holds at that moment.
            m_group->setDanMuUIUrl(i, m_rooms.at(i));
            if (!m_group->getDanMuUIVisiable(i))
                m_group->setDanMuUIVisible(i, true);
            if (label.contains(tr_("LYPlatfromNotFound"))) {
                box->setEnabled(false);
                box->setChecked(false);
                m_group->setDanMuUIVisible(i, false);
            } else {
                box->setEnabled(true);
                box->setChecked(true);
            }
        }
    }
    getUserOperation();
}

// Copies the stored settings into the widgets, the walls and the speech queue, filling in missing
// speech values first. The setChecked calls emit no clicked signal, so loading does not write
// anything back through the click slots. The result is true on every path.
bool LYDanMuSetting::getUserOperation()
{
    const QString effects = setting("DanMu", "sendGiftEffects");
    if (effects == QLatin1String("true") || effects == QLatin1String("false")) {
        ui->checkBox_SendGiftEffects->setChecked(effects == QLatin1String("true"));
        m_group->setDanMuUIUFO(effects == QLatin1String("true"));
    }
    // For these boxes only a stored "true" has an effect; any other value leaves the tick as it
    // was.
    if (setting("DanMu", "danmuToTV") == QLatin1String("true"))
        ui->checkBox_danmuToTV->setChecked(true);
    if (setting("DanMu", "userInTips") == QLatin1String("true")) {
        ui->checkBox_userIn->setChecked(true);
        m_group->setDanMuUINoblesWelcome(true);
    }
    if (setting("DanMu", "giftThanks") == QLatin1String("true"))
        ui->checkBox_giftThanks->setChecked(true);
    if (setting("DanMu", "music") == QLatin1String("true"))
        ui->checkBox_music->setChecked(true);
    ui->lineEdit_SimpleOutPath->setText(setting("DanMuSetting", "FilePath"));

    // Loads one speech switch and returns whether it is on. The voice buttons of its row show only
    // while it is on. A value other than "true" or "false" leaves box and buttons alone and counts
    // as off.
    const auto speechSwitch = [this](const char *key, QCheckBox *box, QAbstractButton *women, QAbstractButton *men) {
        if (setting("DanMu", key).isEmpty())
            store("DanMu", key, QStringLiteral("false"));
        const QString value = setting("DanMu", key);
        if (value == QLatin1String("true") || value == QLatin1String("false")) {
            const bool on = value == QLatin1String("true");
            box->setChecked(on);
            women->setVisible(on);
            men->setVisible(on);
        }
        return value == QLatin1String("true");
    };
    const bool gift =
        speechSwitch("enableTTS", ui->checkBox_TTSSwitch, ui->radioButton_women, ui->radioButton_man);
    const bool chat = speechSwitch("enableBarrageTTS", ui->checkBox_barrageTTS, ui->radioButton_barrageWomen,
                                   ui->radioButton_barrageMen);
    m_tts->setTTSScope(gift, chat);
    m_tts->setTTSActive(ui->checkBox_TTSSwitch->isChecked() || ui->checkBox_barrageTTS->isChecked());
    m_group->setDanMuUIBroadcastBarrage(chat);
    m_group->setDanMuUIBroadcastGift(gift);

    if (setting("DanMu", "TTSrole").isEmpty())
        store("DanMu", "TTSrole", QStringLiteral("0"));
    const QString role = setting("DanMu", "TTSrole");
    // One stored voice sets both rows, as chooseVoice does on a click. Another number, say "3",
    // moves no radio button but is still handed to the speech queue below; text that is no number
    // becomes 0 there.
    if (role == QLatin1String("0")) {
        ui->radioButton_women->setChecked(true);
        ui->radioButton_barrageWomen->setChecked(true);
    } else if (role == QLatin1String("1")) {
        ui->radioButton_man->setChecked(true);
        ui->radioButton_barrageMen->setChecked(true);
    }
    m_tts->setTTSRole(role.toInt());

    // Speed, pitch and volume have no widget in this class: they come from config.ini, with these
    // texts as the first values.
    const char *const voice[][2] = {{"speakSpeed", "5"}, {"tonalidade", "5"}, {"volume", "9"}};
    for (const auto &v : voice)
        if (setting("DanMu", v[0]).isEmpty())
            store("DanMu", v[0], QLatin1String(v[1]));
    m_tts->setSpeakSpeed(setting("DanMu", "speakSpeed").toInt());
    m_tts->setTonalidade(setting("DanMu", "tonalidade").toInt());
    m_tts->setVolume(setting("DanMu", "volume").toInt());
    return true;
}

void LYDanMuSetting::updateDanMuUICPUAndFPSInfo(QString cpuInfo, QString fps)
{
    Q_UNUSED(fps)
    m_group->updateDanMuUICPUInfo(cpuInfo);
}

void LYDanMuSetting::updateDanMuUIDropped(QString dropped, QString percent)
{
    m_group->updateDanMuUIDropped(dropped, percent);
}

// A wall hides itself before it emits its close signal, so its box can be unticked by looking at
// visibility. Speech then continues only while another wall remains on screen.
void LYDanMuSetting::closeDanMuUISlot()
{
    for (int i = 0; i < m_roomBoxes.size(); ++i)
        if (!m_group->getDanMuUIVisiable(i))
            m_roomBoxes.at(i)->setChecked(false);
    // m_tts is tested because the constructor connects this slot before it creates the speech
    // object.
    if (m_tts && (ui->checkBox_TTSSwitch->isChecked() || ui->checkBox_barrageTTS->isChecked()))
        m_tts->setTTSActive(anyWallVisible());
}

void LYDanMuSetting::reconnectDanMuUISlot()
{
    // The empty text names no room; the retry button sends the same.
    emit reConnectDanmu(QString());
}

void LYDanMuSetting::on_pushButton_close_clicked()
{
    close();
}

void LYDanMuSetting::on_pushButton_clicked()
{
    // The folder is stored only by this button. Closing the window the other way drops an edited
    // path, because the next showEvent fills the field from the settings again.
    store("DanMuSetting", "FilePath", ui->lineEdit_SimpleOutPath->text());
    close();
}

void LYDanMuSetting::onSliderChangeSlot(int num)
{
    ui->label_slider->setText(QStringLiteral("%1%").arg(num));
    m_group->setDanMuUIDiaphaneity(static_cast<float>(num));
}

void LYDanMuSetting::onCheckButtonPenetrateClicked()
{
    m_group->setDanMuUIPenetrate(ui->checkBox_Penetrate->isChecked());
}

void LYDanMuSetting::onCheckBoxTTSSwitchClicked()
{
    applySpeechSwitch(ui->checkBox_TTSSwitch, "enableTTS");
}

void LYDanMuSetting::onCheckBoxBarrageTTSClicked()
{
    applySpeechSwitch(ui->checkBox_barrageTTS, "enableBarrageTTS");
}

// Shared by both speech boxes; box and key must belong together, since box picks the voice row and
// the wall flag while key picks the stored setting. Scope and activity are worked out from both
// boxes, so switching one kind off leaves the other speaking.
void LYDanMuSetting::applySpeechSwitch(QCheckBox *box, const char *key)
{
    const bool gift = ui->checkBox_TTSSwitch->isChecked();
    const bool chat = ui->checkBox_barrageTTS->isChecked();
    const bool on = box->isChecked();
    QButtonGroup &voices = box == ui->checkBox_TTSSwitch ? m_giftVoices : m_chatVoices;
    for (QAbstractButton *radio : voices.buttons())
        radio->setVisible(on);
    store("DanMu", key, boolText(on));
    m_tts->setTTSScope(gift, chat);
    m_tts->setTTSActive(gift || chat);
    if (box == ui->checkBox_TTSSwitch)
        m_group->setDanMuUIBroadcastGift(on);
    else
        m_group->setDanMuUIBroadcastBarrage(on);
}

void LYDanMuSetting::onRadioButtonSexClicked()
{
    chooseVoice(m_giftVoices, m_chatVoices);
}

void LYDanMuSetting::onRadioButtonSexBarrageClicked()
{
    chooseVoice(m_chatVoices, m_giftVoices);
}

// One voice serves both kinds of speech: both rows always show it.
void LYDanMuSetting::chooseVoice(QButtonGroup &clicked, QButtonGroup &other)
{
    // The id is 0 or 1 here, because the slot runs on a click that has just checked a button of
    // this group.
    const int id = clicked.checkedId();
    m_tts->setTTSRole(id);
    // setChecked does not emit clicked, so the other row's slot is not called in turn.
    if (QAbstractButton *b = other.button(id))
        b->setChecked(true);
    store("DanMu", "TTSrole", QString::number(id));
}

void LYDanMuSetting::onCheckBoxUrlClicked()
{
    // The slot does not learn which box was clicked, so it applies the state of each box to its
    // wall and notes whether any is ticked. Speech stops with the last wall.
    bool anyTicked = false;
    for (int i = 0; i < m_roomBoxes.size(); ++i) {
        const bool ticked = m_roomBoxes.at(i)->isChecked();
        m_group->setDanMuUIVisible(i, ticked);
        anyTicked = anyTicked || ticked;
    }
    if (m_tts && (ui->checkBox_TTSSwitch->isChecked() || ui->checkBox_barrageTTS->isChecked()))
        m_tts->setTTSActive(anyTicked);
}

void LYDanMuSetting::oncheckBox_SendGiftEffectsClicked()
{
    const bool on = ui->checkBox_SendGiftEffects->isChecked();
    // Stored as well as applied, because a wall drops the flag when it is hidden and reads this
    // key again when it is shown.
    store("DanMu", "sendGiftEffects", boolText(on));
    m_group->setDanMuUIUFO(on);
}

void LYDanMuSetting::on_checkBox_danmuToTV_clicked(bool checked)
{
    store("DanMu", "danmuToTV", boolText(checked));
    emit danmuToTVChecked(checked);
}

void LYDanMuSetting::on_checkBox_userIn_clicked(bool checked)
{
    store("DanMu", "userInTips", boolText(checked));
    emit userInChecked(checked);
    m_group->setDanMuUINoblesWelcome(checked);
}

void LYDanMuSetting::on_checkBox_giftThanks_clicked(bool checked)
{
    store("DanMu", "giftThanks", boolText(checked));
    emit giftThanksChecked(checked);
}

void LYDanMuSetting::on_checkBox_music_clicked(bool checked)
{
    store("DanMu", "music", boolText(checked));
    // The playlist id is taken from the edit field at the time of the signal; this class does not
    // store it.
    emit musicChecked(checked, ui->lineEdit_musicID->text());
}

void LYDanMuSetting::on_pushButton_fontAdd_clicked()
{
    emit danmuFontAdd();
}

void LYDanMuSetting::on_pushButton_fontMul_clicked()
{
    emit danmuFontMul();
}

void LYDanMuSetting::on_pushButton_retry_clicked()
{
    emit reConnectDanmu(QString());
}

void LYDanMuSetting::onBrowseFileButtonClicked()
{
    const QString current = ui->lineEdit_SimpleOutPath->text();
    const QString chosen = QFileDialog::getExistingDirectory(
        this, tr_("Basic.Settings.Output.SelectDirectory"), current,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled dialog returns an empty text and leaves the field as it is. A chosen folder is
    // only displayed until on_pushButton_clicked stores it.
    if (!chosen.isEmpty() && chosen != current)
        ui->lineEdit_SimpleOutPath->setText(chosen);
}

void LYDanMuSetting::onPathButtonClicked()
{
    // The desktop's file manager, through a file URL: no shell is started.
    const QString folder = ui->lineEdit_SimpleOutPath->text();
    qCDebug(lyWall) << "open gift-record folder" << folder;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void LYDanMuSetting::mousePressEvent(QMouseEvent *event)
{
    // buttons() equals LeftButton only when no other button is held, so a drag starts with the
    // left button alone.
    if (event->buttons() == Qt::LeftButton) {
        m_dragOffset = event->globalPos() - pos();
        m_dragging = true;
    }
}

void LYDanMuSetting::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_dragging)
        return;
    move(event->globalPos() - m_dragOffset);
    for (int i = 0; i < m_rooms.size() && i < m_group->count(); ++i) {
        // Measured after the dialog has moved. A wall docked at dx 282 follows while one mouse
        // event shifts the dialog by at most 47 pixels right, 51 left or 29 up or down, and is
        // then set back to exactly 282. A larger jump leaves it behind.
        const QPoint wall = m_group->getDanMuUIPoint(i);
        const int dx = x() - wall.x();
        const int dy = y() - wall.y();
        // A wall docked at the dialog's left follows it; others stay.
        if (dx >= 231 && dx <= 329 && dy >= -29 && dy <= 29)
            m_group->moveDanMuUI(i, x() - DockOffset, y());
    }
}

void LYDanMuSetting::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_dragging = false;
}
