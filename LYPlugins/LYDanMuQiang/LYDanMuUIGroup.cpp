/*
 * Fans commands and records out to the chat walls and passes their signals on unchanged. Records
 * find their wall by room address, single-wall commands by index, and the remaining setters loop
 * over the whole list. The address compared is the one the wall itself reports, so setDanMuUIUrl
 * has to run before records for that room can arrive.
 */
#include "LYDanMuUIGroup.h"

#include "LYDanMuUI.h"
#include "LYWallLog.h"

#include <LYConfig.h>
#include <platform/LYAppDataFolder.h>

#include <QGuiApplication>
#include <QScreen>

LYDanMuUIGroup::LYDanMuUIGroup(QWidget *parent)
    : QWidget(parent)
{
    // No parent, so the wall is a top-level window and Qt's parent-child cleanup does not cover
    // it; the destructor deletes it.
    auto *wall = new LYDanMuUI(nullptr);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1920;
    // Leaves one free pixel column at the right edge: on a 1920 wide screen a 400 wide wall starts
    // at x 1519 and ends at 1918.
    wall->move(screenWidth - wall->width() - 1, 1);
    connect(wall, &LYDanMuUI::giftInfoCountSignal, this, &LYDanMuUIGroup::giftInfoCountSignal);
    connect(wall, &LYDanMuUI::barrageBroadcastSignal, this, &LYDanMuUIGroup::barrageBroadcastSignal);
    connect(wall, &LYDanMuUI::closeSignals, this, &LYDanMuUIGroup::closeDanMuUISignal);
    connect(wall, &LYDanMuUI::reconnectSignals, this, &LYDanMuUIGroup::reconnectDanMuUISignal);
    m_walls.append(wall);
}

LYDanMuUIGroup::~LYDanMuUIGroup()
{
    for (LYDanMuUI *wall : qAsConst(m_walls)) {
        // Hidden while still a complete LYDanMuUI, so that its hideEvent override runs; from
        // QWidget's destructor the override could no longer be reached.
        wall->hide();
        delete wall;
    }
}

void LYDanMuUIGroup::showDanMuUIText(QString json, int kind, QString roomAddress)
{
    for (LYDanMuUI *wall : qAsConst(m_walls)) {
        // The match is exact text, so a differing trailing slash is another room. The first match
        // takes the record, and without a match it is dropped.
        if (wall->roomUrl() == roomAddress) {
            wall->showDanmuText(json, kind);
            return;
        }
    }
}

void LYDanMuUIGroup::showDanMuUIRoomInfo(QString json, QString roomAddress)
{
    for (LYDanMuUI *wall : qAsConst(m_walls)) {
        if (wall->roomUrl() == roomAddress) {
            wall->showRoomInfo(json);
            return;
        }
    }
}

void LYDanMuUIGroup::setDanMuUIUrl(int index, QString address)
{
    // An index out of range yields a null pointer from QList::value, which makes the call a no-op.
    if (LYDanMuUI *w = wall(index))
        w->setDanMuUrl(address);
}

void LYDanMuUIGroup::setDanMuUIVisible(int index, bool visible)
{
    if (LYDanMuUI *w = wall(index))
        w->setVisible(visible);
}

bool LYDanMuUIGroup::getDanMuUIVisiable(int index)
{
    qCDebug(lyWall) << "wall visible? index" << index;
    LYDanMuUI *w = wall(index);
    return w && w->isVisible();
}

void LYDanMuUIGroup::moveDanMuUI(int index, int x, int y)
{
    if (LYDanMuUI *w = wall(index))
        w->move(x, y);
}

QPoint LYDanMuUIGroup::getDanMuUIPoint(int index)
{
    LYDanMuUI *w = wall(index);
    // (0, 0) also stands for a missing wall, so the result alone does not prove that one exists.
    return w ? w->getWindowPoint() : QPoint(0, 0);
}

void LYDanMuUIGroup::hideAllDanMuUI()
{
    for (LYDanMuUI *w : qAsConst(m_walls))
        w->hide();
}

void LYDanMuUIGroup::clearAllDanMuUI()
{
    for (LYDanMuUI *w : qAsConst(m_walls))
        w->clearDanMuUI();
}

void LYDanMuUIGroup::setDanMuUIPenetrate(bool on)
{
    for (LYDanMuUI *w : qAsConst(m_walls))
        w->setPenetrate(on);
}

void LYDanMuUIGroup::setDanMuUIDiaphaneity(float percent)
{
    for (LYDanMuUI *w : qAsConst(m_walls))
        w->setWindowDiaphaneity(percent);
}

void LYDanMuUIGroup::setDanMuUIBroadcastBarrage(bool on)
{
    for (LYDanMuUI *w : qAsConst(m_walls))
        w->setIsStartBroadcastBarrage(on);
}

void LYDanMuUIGroup::setDanMuUIBroadcastGift(bool on)
{
    for (LYDanMuUI *w : qAsConst(m_walls))
        w->setIsStartBroadcastGift(on);
}

void LYDanMuUIGroup::setDanMuUINoblesWelcome(bool on)
{
    for (LYDanMuUI *w : qAsConst(m_walls))
        w->setIsStartNoblesWelcome(on);
}

void LYDanMuUIGroup::setDanMuUIUFO(bool on)
{
    for (LYDanMuUI *w : qAsConst(m_walls))
        w->setIsStartUFO(on);
}

void LYDanMuUIGroup::updateDanMuUIDropped(QString dropped, QString percent)
{
    for (LYDanMuUI *w : qAsConst(m_walls))
        if (w->isVisible())
            w->updateDanMuUIDropped(dropped, percent);
}

void LYDanMuUIGroup::updateDanMuUICPUInfo(QString cpu)
{
    for (LYDanMuUI *w : qAsConst(m_walls))
        if (w->isVisible())
            w->updateDanMuUISystemInfo(cpu, QString());
}

void LYDanMuUIGroup::updatePlatformName()
{
    const Rara::LYConfig config(Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/config.ini")));
    const QStringList rooms =
        config.getConfigStr(QStringLiteral("Live"), QStringLiteral("LiveRoomUrl")).split(QLatin1Char('|'));
    // Rooms and walls pair by position, and the shorter list ends the loop: "a|b" with one wall
    // uses only "a". Empty parts are kept by split, so later rooms hold their index. The wall's
    // address, and with it the routing of records, stays as it was.
    for (int i = 0; i < rooms.size() && i < m_walls.size(); ++i)
        m_walls.at(i)->setPlatformWord(LYDanMuUI::platformKey(rooms.at(i)));
}
