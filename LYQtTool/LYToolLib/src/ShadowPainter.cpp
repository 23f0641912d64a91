/*
 * Fills a widget's white body, then draws ten nested outlines from the inside out, with
 * outlineAlpha setting each one's strength.
 */
#include "ShadowPainter.h"

#include <QPainter>
#include <QWidget>
#include <cmath>

int ShadowPainter::outlineAlpha(int n)
{
    // n = 10 gives 150, n = 9 gives 100, n = 1 gives 0; n above 10 has no real root.
    return static_cast<int>(150 - 50 * std::sqrt(10.0 - n));
}

void ShadowPainter::paint(QWidget *widget)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int w = widget->width();
    const int h = widget->height();
    painter.fillRect(10, 10, w - 20, h - 20, Qt::white);
    for (int n = 10; n >= 1; --n) {
        painter.setPen(QColor(0, 0, 0, outlineAlpha(n)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(n, n, w - 2 * n, h - 2 * n);
    }
}
