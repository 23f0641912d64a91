#pragma once

#include "LYDanMuQiangGlobal.h"

#include <LYBasicDialog.h>
#include <LYConfig.h>

#include <QButtonGroup>
#include <QList>
#include <QStringList>
#include <QVector>

class LYDanMuTTS;
class LYDanMuUIGroup;
class QCheckBox;

namespace Ui {
class LYDanMuSetting;
}

// The chat wall's entry object: its settings window, and the owner of the
// walls and the speech while the streamer is live. The main program builds
// one on its GUI thread, hands it every chat record and room figure of its
// rooms, and listens to its signals. GUI thread only.
class LYDANMUQIANG_EXPORT LYDanMuSetting : public LYBasicDialog
{
    Q_OBJECT
public:
    explicit LYDanMuSetting(QWidget *parent = nullptr);
    ~LYDanMuSetting() override;

    void RecvDanMuMsg(QString roomUrl, QString json, int kind);
    void getRoomInfo(QString roomUrl, QString json);
    void startLiving();
    void stopLiving();
    void TTSActive(bool on);
    void currentLiveError(int code);
    void hideAllUI();

    // For tests and the stand-in host: the walls and the speech.
    Q_DECL_HIDDEN LYDanMuUIGroup *wallGroup() const { return m_group; }
    Q_DECL_HIDDEN LYDanMuTTS *speech() const { return m_tts; }

signals:
    void danmuToTVChecked(bool checked);
    void userInChecked(bool checked);
    void giftThanksChecked(bool checked);
    void musicChecked(bool checked, QString playlistId);
    void danmuFontAdd();
    void danmuFontMul();
    void reConnectDanmu(QString url);

protected:
    QString checkBoxText(QString url, int index);
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void updateDanMuUICPUAndFPSInfo(QString cpuInfo, QString fps);
    void updateDanMuUIDropped(QString dropped, QString percent);
    void closeDanMuUISlot();
    void reconnectDanMuUISlot();
    void on_pushButton_close_clicked();
    void on_pushButton_clicked();
    void onSliderChangeSlot(int num);
    void onCheckButtonPenetrateClicked();
    void onCheckBoxTTSSwitchClicked();
    void onCheckBoxBarrageTTSClicked();
    void onRadioButtonSexClicked();
    void onRadioButtonSexBarrageClicked();
    void onCheckBoxUrlClicked();
    void oncheckBox_SendGiftEffectsClicked();
    void on_checkBox_danmuToTV_clicked(bool checked);
    void on_checkBox_userIn_clicked(bool checked);
    void on_checkBox_giftThanks_clicked(bool checked);
    void on_checkBox_music_clicked(bool checked);
    void on_pushButton_fontAdd_clicked();
    void on_pushButton_fontMul_clicked();
    void on_pushButton_retry_clicked();
    void onBrowseFileButtonClicked();
    void onPathButtonClicked();

private:
    bool getUserOperation();
    void applySpeechSwitch(QCheckBox *box, const char *key);
    void chooseVoice(QButtonGroup &clicked, QButtonGroup &other);
    bool anyWallVisible();
    int roomCount() const;
    QString setting(const char *group, const char *key) const;
    void store(const char *group, const char *key, const QString &value);

    Ui::LYDanMuSetting *ui;
    LYDanMuUIGroup *m_group;
    LYDanMuTTS *m_tts;
    QList<QCheckBox *> m_roomBoxes;
    QVector<QWidget *> m_roomRows;
    QButtonGroup m_giftVoices;
    QButtonGroup m_chatVoices;
    QStringList m_rooms;
    Rara::LYConfig m_config;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
