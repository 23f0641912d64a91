/*
 * Stretches a pixmap to a square and makes what lies outside a circle transparent through a
 * one-bit mask.
 */
#include "LYUiTool.h"

#include <QBitmap>
#include <QPainter>

namespace Rara {

QPixmap LYUiTool::PixmapToRound(QPixmap &source, int radius)
{
    if (source.isNull() || radius <= 0)
        return QPixmap();

    const QSize size(2 * radius, 2 * radius);
    QBitmap mask(size);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(0, 0, size.width(), size.height(), Qt::white);
    painter.setBrush(QColor(0, 0, 0));
    // Black bits stay visible, white ones turn transparent. Corners are capped at half the side:
    // radius 20 gives a 40-pixel square with corners of 20, a full circle.
    painter.drawRoundedRect(0, 0, size.width(), size.height(), 99, 99, Qt::AbsoluteSize);
    painter.end();

    QPixmap image = source.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    image.setMask(mask);
    return image;
}

} // namespace Rara
