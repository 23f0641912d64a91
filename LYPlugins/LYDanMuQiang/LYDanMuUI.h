#pragma once

#include "BarrageInfo.h"
#include "GiftInfo.h"
#include "LYDanMuQiangGlobal.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

class LYGiftAnimation;
class QPushButton;
class QTimer;

namespace Ui {
class LYDanMuUI;
}

// The chat wall of one live room: a frameless, always-on-top, translucent
// window that renders each chat record as a coloured paragraph, animates
// gifts and VIP entries, records every gift in the ledger, merges repeated
// gifts before they are thanked aloud and offers chat lines for speech.
// GUI thread only.
class LYDANMUQIANG_EXPORT LYDanMuUI : public QWidget
{
    Q_OBJECT
public:
    explicit LYDanMuUI(QWidget *parent = nullptr);
    ~LYDanMuUI() override;

    void setDanMuUrl(QString url);
    void showDanmuText(QString text, int kind);
    void showRoomInfo(QString json);
    void broadcastGiftInfo(GiftInfo gift);
    void saveGiftInfo(GiftInfo gift);
    void saveGift(QString path, QString text);
    void clearBulletScreen();
    void clearDanMuUI();
    void setIsStartBroadcastBarrage(bool on);
    void setIsStartBroadcastGift(bool on);
    void setIsStartNoblesWelcome(bool on);
    void setIsStartUFO(bool on);
    // Pointer input passes through to the windows below.
    void setPenetrate(bool on);
    void setWindowDiaphaneity(float percent);
    void updateDanMuUIDropped(QString dropped, QString percent);
    void updateDanMuUISystemInfo(QString cpu, QString fps);
    QPoint getWindowPoint();

    QString roomUrl() const { return m_url; }
    QString platformWord() const { return m_platform; }
    // The group sets the word alone, without the label (see updatePlatformName).
    void setPlatformWord(const QString &word) { m_platform = word; }
    // Paragraphs on the wall. Paragraphs wait up to a frame to be added
    // together; this adds the waiting ones first, so that the count and the
    // text view's document agree.
    int lineCount();
    bool isStartUFO() const { return m_ufo; }
    bool isStartBroadcastBarrage() const { return m_barrageSpeech; }
    bool isStartBroadcastGift() const { return m_giftSpeech; }
    bool isStartNoblesWelcome() const { return m_noblesWelcome; }
    LYGiftAnimation *giftAnimation() const { return m_animation; }

    // The platform key of an address: the first capture of the first
    // pattern that matches, or "panda" when only that word occurs.
    static QString platformKey(const QString &url);

signals:
    void closeSignals();
    void reconnectSignals();
    void giftInfoCountSignal(GiftInfo gift);
    void barrageBroadcastSignal(BarrageInfo barrage);

public slots:
    void on_verticalScrollBar_valueChanged(int value);
    void changeHeightSlots(int height);
    void closeClickedSlots();
    void reconnectClickedSlots();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct ChatLine
    {
        QString name;
        QString message;
    };
    ChatLine chatLine(const QString &text) const;
    QString recvDanMu(QString text);
    // A piece of a paragraph in one colour.
    struct Piece
    {
        QRgb colour;
        QString text;
    };
    using Paragraph = QVector<Piece>;
    void appendParagraph(Paragraph paragraph);
    // Adds the waiting paragraphs as one insertion at the end and one
    // removal of those beyond the last 500, so the view lays out once.
    void flushParagraphs();
    int paragraphCount() const;
    void renderGift(const QString &text);
    void offerForSpeech(const ChatLine &line);
    void onComboTimeout();
    void placeButtons();
    QRect loadPos(QString url);
    void savePos(QString url);

    Ui::LYDanMuUI *ui;
    LYGiftAnimation *m_animation;
    QTimer *m_combo;
    QTimer *m_frame;
    QVector<Paragraph> m_waiting;
    QPushButton *m_close;
    QPushButton *m_reconnect;
    QString m_url;
    // The address whose geometry the wall was shown with: it is stored back
    // there, even when the address changed while the wall was visible.
    QString m_shownUrl;
    QString m_platform;
    GiftInfo m_pending;
    bool m_ufo = false;
    bool m_noblesWelcome = false;
    bool m_barrageSpeech = false;
    bool m_giftSpeech = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
    bool m_scrollHeld = false;
    // A window-flag change hides and shows the window: not a user's hide.
    bool m_reflagging = false;
};
