#pragma once

#include "BarrageInfo.h"
#include "GiftInfo.h"

#include <QList>
#include <QPoint>
#include <QWidget>

class LYDanMuUI;

// Owns the walls (one in this design), routes records and commands to them
// by room address or index, and relays their signals. Never shown.
class LYDanMuUIGroup : public QWidget
{
    Q_OBJECT
public:
    explicit LYDanMuUIGroup(QWidget *parent = nullptr);
    ~LYDanMuUIGroup() override;

    void showDanMuUIText(QString json, int kind, QString roomAddress);
    void showDanMuUIRoomInfo(QString json, QString roomAddress);
    void setDanMuUIUrl(int index, QString address);
    void setDanMuUIVisible(int index, bool visible);
    bool getDanMuUIVisiable(int index);
    void moveDanMuUI(int index, int x, int y);
    QPoint getDanMuUIPoint(int index);
    void hideAllDanMuUI();
    void clearAllDanMuUI();
    void setDanMuUIPenetrate(bool on);
    void setDanMuUIDiaphaneity(float percent);
    void setDanMuUIBroadcastBarrage(bool on);
    void setDanMuUIBroadcastGift(bool on);
    void setDanMuUINoblesWelcome(bool on);
    void setDanMuUIUFO(bool on);
    void updateDanMuUIDropped(QString dropped, QString percent);
    void updateDanMuUICPUInfo(QString cpu);
    // Only the walls' platform words, again from config.ini's Live/LiveRoomUrl.
    void updatePlatformName();

    int count() const { return m_walls.size(); }
    LYDanMuUI *wall(int index) const { return m_walls.value(index); }

signals:
    void giftInfoCountSignal(GiftInfo gift);
    void barrageBroadcastSignal(BarrageInfo barrage);
    void closeDanMuUISignal();
    void reconnectDanMuUISignal();

private:
    QList<LYDanMuUI *> m_walls;
};
