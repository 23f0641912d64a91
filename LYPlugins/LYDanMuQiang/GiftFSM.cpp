/*
 * Runs one gift lane as a cycle of flight, hold and hiding. startAction() and updateGiftNum() post
 * to their slots; the end of the flight starts the hold timer, and its timeout hides the bubble
 * unless the release check objects. The bubble's own visibility and labels serve as the lane's
 * state.
 */
#include "GiftFSM.h"

#include "LYGiftWid.h"
#include "LYWallTimings.h"
#include "ui_LYGiftWid.h"

#include <QPropertyAnimation>
#include <QTimer>

GiftFSM::GiftFSM(int startY, int laneTop, int holdMs, QWidget *box)
    : QObject(box)
    , m_bubble(new LYGiftWid(box))
    , m_move(new QPropertyAnimation(m_bubble, "pos", this))
    , m_hold(new QTimer(box))
    , m_laneTop(laneTop)
{
    m_bubble->hide();
    m_move->setStartValue(QPoint(5, startY));
    m_move->setEndValue(QPoint(5, laneTop));
    // The time grows with the distance, so lanes of different height fly at the same speed; qMax
    // keeps the duration from going negative.
    m_move->setDuration(qMax(0, (startY - laneTop) * LYWallTimings::current().msPerPixel));
    connect(m_move, &QPropertyAnimation::finished, this, &GiftFSM::onAnimationMoveSlots);
    // Named by its lane: every lane's hold lives in the same box.
    m_hold->setObjectName(QStringLiteral("giftHold%1").arg(laneTop));
    m_hold->setInterval(holdMs);
    connect(m_hold, &QTimer::timeout, this, &GiftFSM::timeoutSlots);
    // Lanes 60 pixels apart cycle through four pictures: top 140 gives 01, 200 gives 02, 320 gives
    // 04 and 380 gives 01 again.
    m_bubble->setBackground(QStringLiteral("QGroupBox{border-image:url(:/res/bubble_%1.png);}")
                                .arg((laneTop - 140) / 60 % 4 + 1, 2, 10, QLatin1Char('0')));
}

GiftFSM::~GiftFSM()
{
    // The timer and the bubble are children of the box, so without this they would outlive the
    // lane.
    delete m_hold;
    delete m_bubble;
}

void GiftFSM::startAction(const QString &userName, const QString &giftName, const QString &giftIcon, int num,
                          const QString &PlatformName)
{
    QMetaObject::invokeMethod(this, "startActionSlots", Qt::QueuedConnection, Q_ARG(QString, userName),
                              Q_ARG(QString, giftName), Q_ARG(QString, giftIcon), Q_ARG(int, num),
                              Q_ARG(QString, PlatformName));
}

void GiftFSM::updateGiftNum(int num)
{
    QMetaObject::invokeMethod(this, "updateGiftNumSlots", Qt::QueuedConnection, Q_ARG(int, num));
}

bool GiftFSM::isShowing() const
{
    // isHidden() is about the bubble itself, so the lane still counts as showing while a parent
    // widget is not visible.
    return !m_bubble->isHidden();
}

QString GiftFSM::userName() const
{
    return m_bubble->form()->label_name->text();
}

QString GiftFSM::giftName() const
{
    return m_bubble->form()->label_gift->text();
}

void GiftFSM::startActionSlots(QString userName, QString giftName, QString giftIcon, int num, QString PlatformName)
{
    m_bubble->setGiftInfo(userName, giftName, giftIcon, num, PlatformName);
    m_bubble->show();
    m_bubble->raise();
    // A hold left from the previous gift would otherwise hide the bubble during its new flight.
    m_hold->stop();
    // start() does nothing on a running animation, so it is stopped first to fly again from the
    // bottom.
    m_move->stop();
    m_move->start();
}

void GiftFSM::updateGiftNumSlots(int num)
{
    // Each count update gives the bubble a full hold again.
    m_hold->stop();
    m_hold->start();
    m_bubble->addGiftNum(num);
    emit countUpdated();
}

void GiftFSM::onAnimationMoveSlots()
{
    m_move->stop();
    m_hold->start();
}

void GiftFSM::timeoutSlots()
{
    m_hold->stop();
    // The timer is already stopped here, so a kept bubble stays until an update or a new gift
    // starts the hold again.
    if (m_releaseCheck && !m_releaseCheck())
        return;
    m_bubble->hide();
}
