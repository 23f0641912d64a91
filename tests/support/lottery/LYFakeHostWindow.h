#pragma once

#include "platform/LYWindowPicture.h"
#include "platform/LYWindowProperties.h"

#include <QHash>
#include <QPainter>
#include <QString>

namespace LYTest {

// The main program's window as the draw centre sees it: the host window
// (handle kHost) publishes "HWND", "X", "Y", "CX", "CY"; the source window
// (kSource) shows a synthetic picture of size(): four solid quadrants, so a
// cut-out area and its scaling can be told apart.
class LYFakeHostWindow : public Rara::LYWindowProperties, public Rara::LYWindowPicture
{
public:
    static constexpr quintptr kHost = 4242;
    static constexpr quintptr kSource = 777;

    LYFakeHostWindow(int x = 0, int y = 0, int cx = 1920, int cy = 1080)
    {
        props = {{QStringLiteral("HWND"), qint64(kSource)},
                 {QStringLiteral("X"), x},
                 {QStringLiteral("Y"), y},
                 {QStringLiteral("CX"), cx},
                 {QStringLiteral("CY"), cy}};
    }

    qint64 value(quintptr window, const QString &name) override
    {
        return window == kHost ? props.value(name) : 0;
    }

    QImage grab(quintptr window, const QRect &area) override
    {
        if (window != kSource)
            return QImage();
        ++grabs;
        QImage image(area.size(), QImage::Format_RGB32);
        QPainter painter(&image);
        const int hx = size.width() / 2;
        const int hy = size.height() / 2;
        const QRect quadrants[] = {QRect(0, 0, hx, hy), QRect(hx, 0, size.width() - hx, hy),
                                   QRect(0, hy, hx, size.height() - hy),
                                   QRect(hx, hy, size.width() - hx, size.height() - hy)};
        for (int i = 0; i < 4; ++i)
            painter.fillRect(quadrants[i].translated(-area.topLeft()), QColor(colour(i)));
        return image;
    }

    // Top-left, top-right, bottom-left, bottom-right.
    static QRgb colour(int quadrant)
    {
        static const QRgb colours[] = {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 220), qRgb(230, 220, 30)};
        return colours[quadrant];
    }

    QHash<QString, qint64> props;
    QSize size{1920, 1080};
    int grabs = 0;
};

} // namespace LYTest
