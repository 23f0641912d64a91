/*
 * Turns a left-button drag into changeHeight() requests: the press stores an offset, moves are
 * measured against it, and the release ends the drag.
 */
#include "BtnStatusBar.h"

#include <QMouseEvent>

BtnStatusBar::BtnStatusBar(QWidget *parent)
    : QPushButton(parent)
{
}

void BtnStatusBar::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton) {
        // Pressed at global y 500 with the handle at 300, the offset is 200; moving to 520 asks
        // for 320.
        m_offset = event->globalPos() - pos();
        m_dragging = true;
    }
    QPushButton::mousePressEvent(event);
}

void BtnStatusBar::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QPushButton::mouseReleaseEvent(event);
}

void BtnStatusBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        emit changeHeight(event->globalPos().y() - m_offset.y());
    QPushButton::mouseMoveEvent(event);
}
