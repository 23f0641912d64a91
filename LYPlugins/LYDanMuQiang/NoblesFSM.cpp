/*
 * Slides the welcome banner across the wall for one entry. startAction() queues
 * startActionSlots(), which fills and shows the banner and starts the move; the end of the move
 * starts the tail timer, whose timeout hides the banner and emits freed().
 */
#include "NoblesFSM.h"

#include "LYNoblesIntoRoomWid.h"
#include "LYWallTimings.h"

#include <QPropertyAnimation>
#include <QTimer>

NoblesFSM::NoblesFSM(QWidget *box)
    : QObject(box)
    , m_banner(new LYNoblesIntoRoomWid(box))
    , m_move(new QPropertyAnimation(m_banner, "pos", this))
    , m_tail(new QTimer(box))
{
    const LYWallTimings &t = LYWallTimings::current();
    m_banner->hide();
    m_move->setDuration(t.bannerMs);
    // With 8000 ms the banner is in after 2 s, rests at x 5 until 6 s and leaves by 8 s. At x -280
    // its 274 pixels are wholly past the left edge.
    m_move->setKeyValueAt(0, QPoint(280, 65));
    m_move->setKeyValueAt(0.25, QPoint(5, 65));
    m_move->setKeyValueAt(0.75, QPoint(5, 65));
    m_move->setKeyValueAt(1, QPoint(-280, 65));
    connect(m_move, &QPropertyAnimation::finished, this, &NoblesFSM::onAnimationMoveSlots);
    m_tail->setInterval(t.bannerTailMs);
    connect(m_tail, &QTimer::timeout, this, &NoblesFSM::timeoutSlots);
}

NoblesFSM::~NoblesFSM()
{
    // Both are children of the box, so they would outlive this object; m_move is its own child.
    delete m_tail;
    delete m_banner;
}

void NoblesFSM::startAction(const NoblesInfo &entry)
{
    // The slot is found by name, and the arguments go by position: avatar comes before
    // nobleSymbol.
    QMetaObject::invokeMethod(this, "startActionSlots", Qt::QueuedConnection, Q_ARG(QString, entry.name),
                              Q_ARG(QString, entry.noble), Q_ARG(QString, entry.avatar),
                              Q_ARG(QString, entry.nobleSymbol), Q_ARG(QString, entry.platform));
}

bool NoblesFSM::isShowing() const
{
    // Showing even while the wall itself is hidden.
    return !m_banner->isHidden();
}

void NoblesFSM::startActionSlots(QString noblesName, QString noblesGrade, QString Icon, QString nobleSymbol,
                                 QString PlatformName)
{
    m_banner->initInfo(noblesName, noblesGrade, nobleSymbol, Icon, PlatformName);
    m_banner->show();
    // A tail still running would hide the new entry midway.
    m_tail->stop();
    m_move->stop();
    m_move->start();
}

void NoblesFSM::onAnimationMoveSlots()
{
    m_move->stop();
    m_tail->start();
}

void NoblesFSM::timeoutSlots()
{
    m_tail->stop();
    m_banner->hide();
    emit freed();
}
