#pragma once

#include <QObject>
#include <QString>

#include <functional>

class LYGiftWid;
class QPropertyAnimation;
class QTimer;
class QWidget;

// One lane of the gift animation: its bubble flies up from the bottom to
// the lane's top, stays for the hold and disappears.
class GiftFSM : public QObject
{
    Q_OBJECT
public:
    GiftFSM(int startY, int laneTop, int holdMs, QWidget *box);
    ~GiftFSM() override;

    // From any thread: only queue the call on this object's thread.
    void startAction(const QString &userName, const QString &giftName, const QString &giftIcon, int num,
                     const QString &PlatformName);
    void updateGiftNum(int num);

    bool isShowing() const;
    QString userName() const;
    QString giftName() const;
    int laneTop() const { return m_laneTop; }
    LYGiftWid *bubble() const { return m_bubble; }

    // Asked when the hold ends; false keeps the bubble (a count update is
    // still on its way and will hold it again).
    void setReleaseCheck(std::function<bool()> check) { m_releaseCheck = std::move(check); }

public slots:
    void startActionSlots(QString userName, QString giftName, QString giftIcon, int num, QString PlatformName);
    void updateGiftNumSlots(int num);
    void onAnimationMoveSlots();
    void timeoutSlots();

signals:
    void countUpdated();

private:
    LYGiftWid *m_bubble;
    QPropertyAnimation *m_move;
    QTimer *m_hold;
    int m_laneTop;
    std::function<bool()> m_releaseCheck;
};
