/*
 * Drives the chat wall's settings dialog from a test and logs what it emits. Construction stores
 * the room list, opens the ledger, then builds the dialog and wires it both ways: encoder signals
 * go into its slots, and its own signals land in m_signals through seen(). Records and room
 * figures go straight to the dialog, so those calls need it alive and must not follow
 * deleteSetting().
 */
#include "LYWallMainProgram.h"

#include "LYDanMuSetting.h"
#include "LYDanMuUI.h"
#include "LYDataBase.h"

#include <platform/LYAppDataFolder.h>
#include <LYConfig.h>

#include <QApplication>
#include <QImage>

namespace LYTest {

LYWallMainProgram::LYWallMainProgram(const QStringList &rooms, QObject *parent) : QObject(parent), m_rooms(rooms)
{
    // Written before the dialog is built, so its constructor can already read the list; rooms "a"
    // and "b" are stored as "a|b".
    Rara::LYConfig(Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/config.ini"))).setConfigStr("Live", "LiveRoomUrl", rooms.join(QLatin1Char('|')));
    m_ledger.reset(new LYDataBase);
    m_ledger->initDataBase();
    m_setting.reset(new LYDanMuSetting);
    LYDanMuSetting *s = m_setting.get();

    // The main program reaches the private slots only by name.
    const bool cpu = connect(this, SIGNAL(encoderStatistics(QString, QString)), s,
                             SLOT(updateDanMuUICPUAndFPSInfo(QString, QString)));
    const bool dropped = connect(this, SIGNAL(encoderDropped(QString, QString)), s,
                                 SLOT(updateDanMuUIDropped(QString, QString)));
    // Connections by name are matched at run time and yield false for an unknown slot, so a
    // renamed slot shows up here, not at compile time.
    m_statisticsConnected = cpu && dropped;

    connect(s, &LYDanMuSetting::danmuToTVChecked, this, [this](bool on) { seen("danmuToTVChecked", {on}); });
    connect(s, &LYDanMuSetting::userInChecked, this, [this](bool on) { seen("userInChecked", {on}); });
    connect(s, &LYDanMuSetting::giftThanksChecked, this, [this](bool on) { seen("giftThanksChecked", {on}); });
    connect(s, &LYDanMuSetting::musicChecked, this,
            [this](bool on, QString playlist) { seen("musicChecked", {on, playlist}); });
    connect(s, &LYDanMuSetting::danmuFontAdd, this, [this] { seen("danmuFontAdd", {}); });
    connect(s, &LYDanMuSetting::danmuFontMul, this, [this] { seen("danmuFontMul", {}); });
    connect(s, &LYDanMuSetting::reConnectDanmu, this, [this](QString url) { seen("reConnectDanmu", {url}); });
}

LYWallMainProgram::~LYWallMainProgram()
{
    // The dialog goes first, so the ledger still exists during its teardown.
    m_setting.reset();
    m_ledger.reset();
}

void LYWallMainProgram::setGiftEffects(bool on)
{
    Rara::LYConfig(Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/config.ini")))
        .setConfigStr("DanMu", "sendGiftEffects", on ? "true" : "false");
}

void LYWallMainProgram::startLiving()
{
    m_setting->startLiving();
}

void LYWallMainProgram::stopLiving()
{
    m_setting->stopLiving();
}

void LYWallMainProgram::deleteSetting()
{
    m_setting.reset();
}

void LYWallMainProgram::recordFor(const QString &roomUrl, const QString &json, int kind)
{
    m_setting->RecvDanMuMsg(roomUrl, json, kind);
}

void LYWallMainProgram::roomFiguresFor(const QString &roomUrl, const QString &json)
{
    m_setting->getRoomInfo(roomUrl, json);
}

LYDanMuUI *LYWallMainProgram::wall() const
{
    // The cast gives null for other window types; without a wall the result is null.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *wall = qobject_cast<LYDanMuUI *>(w))
            return wall;
    return nullptr;
}

bool LYWallMainProgram::saveWallPicture(const QString &path) const
{
    LYDanMuUI *w = wall();
    if (!w)
        return false;
    // Layout requests normally wait for the event loop; delivering them now lets the grab show the
    // new widths.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage picture = w->grab().toImage();
    return !picture.isNull() && picture.save(path);
}

} // namespace LYTest
