#pragma once

#include "NoblesInfo.h"

#include <QObject>

class LYNoblesIntoRoomWid;
class QPropertyAnimation;
class QTimer;
class QWidget;

// Runs the one welcome banner of a wall: in from the right, a rest, out to
// the left, then a short tail before the next entry may start.
class NoblesFSM : public QObject
{
    Q_OBJECT
public:
    explicit NoblesFSM(QWidget *box);
    ~NoblesFSM() override;

    // From any thread: only queues the start on this object's thread.
    void startAction(const NoblesInfo &entry);
    bool isShowing() const;
    LYNoblesIntoRoomWid *banner() const { return m_banner; }

signals:
    // The banner is hidden again: the next entry may start.
    void freed();

public slots:
    void startActionSlots(QString noblesName, QString noblesGrade, QString Icon, QString nobleSymbol,
                          QString PlatformName);
    void onAnimationMoveSlots();
    void timeoutSlots();

private:
    LYNoblesIntoRoomWid *m_banner;
    QPropertyAnimation *m_move;
    QTimer *m_tail;
};
