#pragma once

#include "BarrageInfo.h"
#include "GiftInfo.h"

#include <QObject>

class LYBaiduTTS;
class LYTTSthread;

// The speech front of the walls: thanked gifts and chat lines become texts
// in the speech queue; the switches and the voice come from the settings.
class LYDanMuTTS : public QObject
{
    Q_OBJECT
public:
    explicit LYDanMuTTS(QObject *parent = nullptr);
    // Speaks through client (owned); tests give one of their own.
    LYDanMuTTS(LYBaiduTTS *client, QObject *parent);
    ~LYDanMuTTS() override;

    void setTTSScope(bool gift, bool barrage);
    void setTTSActive(bool on);
    void setTTSRole(int role);
    void setSpeakSpeed(int speed);
    void setTonalidade(int pitch);
    void setVolume(int volume);

    LYTTSthread *worker() const { return m_worker; }

public slots:
    void giftInfoCountSlot(GiftInfo gift);
    void barrageBroadcastSlot(BarrageInfo barrage);

private:
    LYTTSthread *m_worker;
};
