/*
 * Keeps itself the size of the video area by filtering that area's events, and stretches the
 * latest picture over its whole rectangle without keeping the aspect ratio.
 */
#include "HostPreview.h"

#include <QEvent>
#include <QPainter>

HostPreview::HostPreview(QWidget *area) : QWidget(area)
{
    setObjectName(QStringLiteral("hostPreview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(area->rect());
    area->installEventFilter(this);
}

void HostPreview::setPicture(const QImage &picture)
{
    // Null after null changes nothing; null after a picture goes on, to clear it.
    if (picture.isNull() && m_picture.isNull())
        return;
    m_picture = picture;
    update();
}

bool HostPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // False lets the area handle its own events, the resize included.
    return false;
}

void HostPreview::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_picture);
}
