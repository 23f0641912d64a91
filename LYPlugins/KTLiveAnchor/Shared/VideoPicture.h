#pragma once

#include "ILiveSdk.h"

#include <QImage>
#include <QRect>
#include <QSize>

class QPainter;

// The last video frame of a member, turned upright, and how it sits on a
// widget: centred on a black canvas of the widget's aspect ratio, which is
// then stretched over the whole widget. The upright image is reused while the
// frame size stays the same.
class VideoPicture
{
public:
    // Whether a frame can be shown at all: positive size, a rotation code
    // 0-3, pixel data, and exactly width x height x 3 bytes of it. Anything
    // else is refused before a byte is read.
    static bool acceptable(const ilive::VideoFrame &frame);

    // The canvas for an image of imageSize on a widget of widgetSize, and the
    // image's place on it; an empty canvas when either has no area.
    struct Placement
    {
        QSize canvas;
        QRect image;
    };
    static Placement place(const QSize &widgetSize, const QSize &imageSize);

    // Turns an acceptable frame upright into the kept image; false, keeping
    // the previous picture, for one that is not.
    bool setFrame(const ilive::VideoFrame &frame);

    bool isNull() const { return m_upright.isNull(); }
    const QImage &upright() const { return m_upright; }

    // Draws the picture over target (black bars included); nothing when
    // there is no picture or target has no area.
    void paint(QPainter &painter, const QRect &target) const;

private:
    QImage m_upright;
};
